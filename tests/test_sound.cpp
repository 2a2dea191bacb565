// The sound players as heard: the mixed output that SDL's disk driver writes
// to a file, and how the players hold up when a thread, a file or a mixer
// channel is not to be had.

#include "gridrun.h"
#include "platform/exceptions.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <signal.h>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace gridrun;
using testsupport::workFolder;

namespace {

// The next this many thread creations fail as they do when the process
// limit is reached.
std::atomic<int> threadsToRefuse{0};

} // namespace

// Every thread of this test program is made here: by the C library, unless
// one is to be refused.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = threadsToRefuse.load(); left > 0;)
        if (threadsToRefuse.compare_exchange_weak(left, left - 1))
            return EAGAIN;
    return create(thread, attr, start, arg);
}

namespace {

// The device's output as the disk driver writes it: 16-bit stereo frames at
// 44100 Hz, silence (zeros) while nothing plays.
const qint64 bytesPerSecond = 44100 * 4;

QString outputPath()
{
    return workFolder() + "/output.raw";
}

qint64 outputSize()
{
    return QFileInfo(outputPath()).size();
}

// Waits until the output reaches `size` bytes.
bool outputReaches(qint64 size)
{
    return QTest::qWaitFor([size] { return outputSize() >= size; }, 30000);
}

QByteArray output(qint64 at, qint64 bytes)
{
    QFile file(outputPath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(at))
        return {};
    return file.read(bytes);
}

// Where the first frame that is not silent lies, at or after `from`; -1 when
// none comes.
qint64 firstSound(qint64 from)
{
    for (qint64 at = from; outputReaches(at + 4096); at += 4096) {
        const QByteArray block = output(at, 4096);
        for (qsizetype i = 0; i < block.size(); ++i)
            if (block[i])
                return at + (i & ~qsizetype(3));
    }
    return -1;
}

// A WAV file of 16-bit mono silence, `seconds` long: a sound that plays
// for a while and leaves the output to the music.
QByteArray silentWav(int seconds)
{
    const quint32 rate = 11025, dataBytes = rate * 2 * seconds;
    QByteArray wav;
    const auto put = [&wav](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += char(value >> (8 * i));
    };
    wav += "RIFF";
    put(36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(dataBytes, 4);
    return wav + QByteArray(dataBytes, '\0');
}

// Plays a run of 25 cells to its end; the output's size just before the
// last answer.
qint64 finishRun(AppFixture& f)
{
    answersAreCellNumbers(f.form);
    qint64 before = 0;
    while (const int n = f.form->activeCell()) {
        typeText(f, answerOf(f.form, n));
        before = outputSize();
        press(f, Qt::Key_Return);
    }
    return before;
}

// A named pipe in place of a sound file, with a writer that waits for a
// reader and gives it `content`. Gone with the sound file back in place.
class PipedSoundFile {
public:
    PipedSoundFile(const QString& name, const QByteArray& content)
        : m_name(name)
    {
        QFile::rename(name, name + ".away");
        m_made = mkfifo(QFile::encodeName(name).constData(), 0644) == 0;
        if (m_made)
            m_writer = std::thread([this, content] {
                // A reader that has gone already makes the write fail, no more.
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
                // The pipe is opened without waiting, again and again until a
                // reader has it open: a writer blocked in open() would miss a
                // reader that came and went before it got there, and could
                // then never be ended.
                const QByteArray path = QFile::encodeName(m_name);
                int fd = -1;
                while (!m_released && (fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (fd < 0)
                    return;
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                if (!m_released)
                    m_read = true;
                if (::write(fd, content.constData(), size_t(content.size())) < 0) {
                    // the reader has gone
                }
                ::close(fd);
            });
    }
    ~PipedSoundFile()
    {
        release();
        QFile::remove(m_name);
        QFile::rename(m_name + ".away", m_name);
    }
    bool made() const { return m_made; }
    // Whether a reader has opened the pipe.
    bool read() { return release(), m_read; }

private:
    bool release()
    {
        if (m_writer.joinable()) {
            m_released = true;
            m_writer.join();
        }
        return true;
    }

    QString m_name;
    bool m_made = false;
    std::thread m_writer;
    std::atomic<bool> m_released{false}, m_read{false};
};

} // namespace

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        threadsToRefuse = 0;
    }

    void initTestCase()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(outputPath()));
        // The right and wrong answers sound as silence, long enough to be
        // playing whenever a test looks.
        for (const char* name : {"good.wav", "bad.wav"}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(silentWav(30));
        }
    }

    void everyRunsEndMusicStartsFromItsFirstNote_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("threadsRefused");
        QTest::newRow("Reset") << true << 0;
        QTest::newRow("Start") << false << 0;
        QTest::newRow("Reset with no thread to spare") << true << 1;
    }

    void everyRunsEndMusicStartsFromItsFirstNote()
    {
        QFETCH(bool, reset);
        QFETCH(int, threadsRefused);
        const qint64 opening = bytesPerSecond / 2;
        AppFixture f;
        QVERIFY(f.startRun("masu25"));
        const qint64 first = firstSound(finishRun(f));
        QVERIFY(first >= 0);
        QVERIFY(outputReaches(first + bytesPerSecond * 3 / 2));
        const QByteArray tune = output(first, opening);

        // 1.5 s into the music, Reset or Start; then the music plays again,
        // after Reset as the next completion plays it, after Start at the
        // end of the run it began.
        threadsToRefuse = threadsRefused;
        if (reset)
            press(f, Qt::Key_F7);
        else
            QVERIFY(f.startRun("masu25"));
        // What was mixed before the music stopped has reached the output.
        QVERIFY(outputReaches(outputSize() + 4 * 4096));
        qint64 from = outputSize();
        if (reset)
            f.form->endMP->Play();
        else
            from = finishRun(f);
        const qint64 second = firstSound(from);
        QVERIFY(second >= 0);
        QVERIFY(outputReaches(second + opening));
        const QByteArray heard = output(second, opening);
        QVERIFY2(heard == tune, "the music does not start with the tune's opening");
        QCOMPARE(threadsToRefuse.load(), 0);
    }

    void aThreadThatCannotBeMadeLeavesTheSoundsPlaying_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("opening the sound files") << true;
        QTest::newRow("building the synthesizer") << false;
    }

    void aThreadThatCannotBeMadeLeavesTheSoundsPlaying()
    {
        QFETCH(bool, whileOpening);
        threadsToRefuse = whileOpening;
        App app;
        TForm1* form = app.Form1();
        threadsToRefuse += !whileOpening;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_COMPARE(threadsToRefuse.load(), 0);
        for (TMediaPlayer* player : {form->badMP, form->goodMP, form->endMP}) {
            player->Play();
            QVERIFY2(player->playing(), qPrintable(player->fileName()));
        }
    }

    void soundsPlayInEveryMainWindowOfTheProcess()
    {
        for (int window = 1; window <= 6; ++window) {
            App app;
            for (TMediaPlayer* player : {app.Form1()->badMP, app.Form1()->goodMP}) {
                player->Play();
                QVERIFY2(player->playing(), qPrintable(QStringLiteral("%1 in window %2").arg(player->fileName()).arg(window)));
            }
        }
    }

    void aSoundFileThatIsNotARegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"bad.wav", "good.wav", "End.mid"})
            QTest::newRow(file) << file;
    }

    void aSoundFileThatIsNotARegularFileIsRefused()
    {
        // A named pipe whose writer would give it the sound.
        QFETCH(QString, file);
        QFile sound(file);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        const PipedSoundFile pipe(file, sound.readAll());
        QVERIFY(pipe.made());
        try {
            App app;
            QFAIL("the start went on");
        } catch (const platform::EMediaError& e) {
            QVERIFY2(e.message().startsWith(file + QStringLiteral(" を開けません\n")), qPrintable(e.message()));
        }
    }

    void theFilesAfterOneThatCannotBeOpenedAreLeftAlone()
    {
        // bad.wav is missing; good.wav is a named pipe that no one writes.
        QVERIFY(QFile::rename("bad.wav", "bad.wav.away"));
        PipedSoundFile pipe("good.wav", {});
        QVERIFY(pipe.made());
        QString message;
        try {
            App app;
        } catch (const platform::EMediaError& e) {
            message = e.message();
        }
        const bool goodRead = pipe.read();
        QVERIFY(QFile::rename("bad.wav.away", "bad.wav"));
        QVERIFY2(message.startsWith(QStringLiteral("bad.wav を開けません\n")), qPrintable(message));
        QVERIFY(!goodRead);
    }
};

HM_TEST_MAIN(TestSound)
#include "test_sound.moc"
