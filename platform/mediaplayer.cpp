#include "platform/mediaplayer.h"

#include "platform/exceptions.h"
#include "platform/mixerlibrary.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::mixer;

namespace {

std::function<void(const TMediaPlayer&)>& playObserver()
{
    static std::function<void(const TMediaPlayer&)> observer;
    return observer;
}

bool audioOpen = false;

// The mixer channels the WAV players hold, one each, given back when a
// player goes.
std::vector<bool> channelsTaken;

int takeChannel()
{
    int channel = 0;
    while (channel < int(channelsTaken.size()) && channelsTaken[channel])
        ++channel;
    if (channel == int(channelsTaken.size()))
        channelsTaken.push_back(true);
    channelsTaken[channel] = true;
    if (channel >= mixer().Mix_AllocateChannels(-1))
        mixer().Mix_AllocateChannels(channel + 1);
    return channel;
}

void giveBackChannel(int channel)
{
    channelsTaken[channel] = false;
}

QString mixerError()
{
    return QString::fromUtf8(mixer().SDL_GetError());
}

bool isMidi(const QString& fileName)
{
    const QString lower = fileName.toLower();
    return lower.endsWith(QStringLiteral(".mid")) || lower.endsWith(QStringLiteral(".midi"));
}

// The box names the file first, then the reason.
platform::EMediaError cannotOpen(const QString& fileName, const QString& reason)
{
    return platform::EMediaError(QStringLiteral("%1 を開けません\n%2").arg(fileName, reason));
}

// Only a regular file is read. It is opened without waiting, so that a
// named pipe with no writer is refused at once instead of holding the start.
QByteArray readSoundFile(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw cannotOpen(fileName, qt_error_string(errno));
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw cannotOpen(fileName, QStringLiteral("not a regular file"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotOpen(fileName, file.errorString());
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(fileName, file.errorString());
    return data;
}

quint32 bigEndian(const QByteArray& data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | quint8(data[at + i]);
    return value;
}

// True for a standard MIDI file the synthesizer plays: the "MThd" header of
// format 0 or 1, at least one track, time in ticks per quarter note (not in
// SMPTE frames), and the first track's chunk right after the header.
bool playableMidi(const QByteArray& data)
{
    if (data.size() < 14 || !data.startsWith("MThd"))
        return false;
    const quint32 headerLength = bigEndian(data, 4, 4);
    const quint32 format = bigEndian(data, 8, 2);
    const quint32 tracks = bigEndian(data, 10, 2);
    const quint32 division = bigEndian(data, 12, 2);
    if (headerLength < 6 || headerLength > quint32(data.size()) - 8 || format > 1 || tracks == 0
        || division == 0 || (division & 0x8000))
        return false;
    return data.mid(8 + qsizetype(headerLength), 4) == "MTrk";
}

// Opens the audio device once for the program. Throws EMediaError.
void openAudio()
{
    if (audioOpen)
        return;
    // Leave SIGINT and SIGTERM to the program.
    mixer().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (mixer().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw platform::EMediaError(QString::fromUtf8(mixer().SDL_GetError()));
    mixer().Mix_Init(MIX_INIT_MID);
    if (mixer().Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        const QString message = mixerError();
        mixer().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw platform::EMediaError(message);
    }
    mixer().Mix_AllocateChannels(8);
    audioOpen = true;
}

// Builds the synthesizer, loads its sound font and the song. Null when the
// mixer cannot (then the music is not heard).
Mix_Music* loadMusic(const QByteArray& midi)
{
    // FluidSynth loads the sound font's samples in an OpenMP team of one
    // thread per core, whose threads go on spinning afterwards; one thread
    // loads this small sound font well enough. The setting is this thread's.
    if (mixer().omp_set_num_threads)
        mixer().omp_set_num_threads(1);
    SDL_RWops* source = mixer().SDL_RWFromConstMem(midi.constData(), int(midi.size()));
    return source ? mixer().Mix_LoadMUSType_RW(source, MUS_MID, 1) : nullptr;
}

// Runs on a worker thread: frees the song played before, if any, and loads
// the song afresh.
Mix_Music* buildMusic(const QByteArray& midi, Mix_Music* played)
{
    if (played)
        mixer().Mix_FreeMusic(played);
    Mix_Music* music = loadMusic(midi);
    // SDL keeps thread-local data (its error text) that only its own threads
    // give back when they end.
    mixer().SDL_TLSCleanup();
    return music;
}

} // namespace

namespace platform {

Sound::Sound(Sound&& other) noexcept
    : fileName(std::move(other.fileName)), chunk(std::exchange(other.chunk, nullptr)), midi(std::move(other.midi))
{
}

Sound& Sound::operator=(Sound&& other) noexcept
{
    std::swap(fileName, other.fileName);
    std::swap(chunk, other.chunk);
    std::swap(midi, other.midi);
    return *this;
}

Sound::~Sound()
{
    if (chunk)
        mixer().Mix_FreeChunk(chunk);
}

Sound Sound::open(const QString& fileName)
{
    openAudio();
    Sound sound;
    sound.fileName = fileName;
    const QByteArray data = readSoundFile(fileName);
    if (isMidi(fileName)) {
        if (!playableMidi(data))
            throw cannotOpen(fileName, QStringLiteral("not a standard MIDI file"));
        sound.midi = data;
    } else {
        SDL_RWops* source = mixer().SDL_RWFromConstMem(data.constData(), int(data.size()));
        sound.chunk = source ? mixer().Mix_LoadWAV_RW(source, 1) : nullptr;
        if (!sound.chunk)
            throw cannotOpen(fileName, mixerError());
    }
    return sound;
}

SoundFiles::Opened SoundFiles::openAll(const QStringList& fileNames)
{
    Opened opened;
    try {
        for (const QString& fileName : fileNames)
            opened.sounds.push_back(Sound::open(fileName));
    } catch (...) {
        opened.error = std::current_exception();
    }
    return opened;
}

SoundFiles::SoundFiles(const QStringList& fileNames)
    : m_fileNames(fileNames)
{
    try {
        m_opening = std::async(std::launch::async, [fileNames] {
            Opened opened = openAll(fileNames);
            if (audioOpen)
                mixer().SDL_TLSCleanup(); // see buildMusic
            return opened;
        });
    } catch (const std::system_error&) {
        // No thread to be had: take() opens the files itself.
    }
}

SoundFiles::~SoundFiles()
{
    if (m_opening.valid())
        m_opening.wait();
}

std::vector<Sound> SoundFiles::take()
{
    Opened opened = m_opening.valid() ? m_opening.get() : openAll(m_fileNames);
    if (opened.error)
        std::rethrow_exception(opened.error);
    return std::move(opened.sounds);
}

} // namespace platform

TMediaPlayer::TMediaPlayer(platform::Sound sound, QObject* parent)
    : QObject(parent), m_fileName(sound.fileName), m_chunk(std::exchange(sound.chunk, nullptr)), m_midi(sound.midi)
{
    if (m_chunk) {
        m_channel = takeChannel();
    } else if (auto* widget = qobject_cast<QWidget*>(parent)) {
        // The synthesizer is built once the window is on the screen.
        widget->window()->installEventFilter(this);
    }
}

TMediaPlayer::~TMediaPlayer()
{
    if (m_building.valid())
        m_music = m_building.get(); // a synthesizer still loading is waited for
    if (m_channel >= 0)
        giveBackChannel(m_channel);
    if (m_chunk) {
        mixer().Mix_HaltChannel(m_channel);
        mixer().Mix_FreeChunk(m_chunk);
    }
    if (m_music) {
        mixer().Mix_HaltMusic();
        mixer().Mix_FreeMusic(m_music);
    }
}

bool TMediaPlayer::eventFilter(QObject* watched, QEvent* event)
{
    // The window's Show comes with its native window, whose first exposure
    // (answered by the first painting) starts the synthesizer's loading.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (QWindow* window = static_cast<QWidget*>(watched)->windowHandle()) {
            watched->removeEventFilter(this);
            window->installEventFilter(this);
        }
    } else if (event->type() == QEvent::Expose && watched->isWindowType()
               && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &TMediaPlayer::Prepare);
    }
    return QObject::eventFilter(watched, event);
}

void TMediaPlayer::Prepare()
{
    if (m_midi.isEmpty() || m_music || m_building.valid())
        return;
    startBuilding(nullptr);
}

bool TMediaPlayer::startBuilding(Mix_Music* played)
{
    try {
        m_building = std::async(std::launch::async, buildMusic, m_midi, played);
        return true;
    } catch (const std::system_error&) {
        return false; // no thread to be had: music() builds it when it is needed
    }
}

bool TMediaPlayer::prepared() const
{
    if (m_midi.isEmpty() || m_music)
        return true;
    return m_building.valid() && m_building.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Mix_Music* TMediaPlayer::music()
{
    Prepare();
    if (m_building.valid())
        m_music = m_building.get();
    else if (!m_music)
        m_music = loadMusic(m_midi);
    return m_music;
}

bool TMediaPlayer::playing() const
{
    if (m_chunk)
        return mixer().Mix_Playing(m_channel) && !mixer().Mix_Paused(m_channel);
    if (m_music)
        return mixer().Mix_PlayingMusic() && !mixer().Mix_PausedMusic();
    return false;
}

void TMediaPlayer::Play()
{
    if (playObserver())
        playObserver()(*this);
    // Starting a sound never reports an error: a sound the device cannot
    // play is simply not heard.
    if (m_chunk) {
        if (m_paused && mixer().Mix_Playing(m_channel))
            mixer().Mix_Resume(m_channel);
        else if (!mixer().Mix_Playing(m_channel))
            mixer().Mix_PlayChannel(m_channel, m_chunk, 0);
    } else if (Mix_Music* music = this->music()) {
        if (m_paused && mixer().Mix_PlayingMusic())
            mixer().Mix_ResumeMusic();
        else if (!mixer().Mix_PlayingMusic())
            mixer().Mix_PlayMusic(music, 1);
        m_musicStarted = true;
    }
    m_paused = false;
}

void TMediaPlayer::Stop()
{
    // A synthesizer that is not built yet has played nothing.
    if (m_chunk && mixer().Mix_Playing(m_channel)) {
        mixer().Mix_Pause(m_channel);
        m_paused = true;
    } else if (m_music && mixer().Mix_PlayingMusic()) {
        mixer().Mix_PauseMusic();
        m_paused = true;
    }
}

void TMediaPlayer::Rewind()
{
    // A halted channel plays its chunk from the start. The synthesizer cannot
    // be wound back, and a halted song goes on from where it stopped: once it
    // has been played, the song is loaded afresh from its bytes on a worker
    // thread, and the next Play() waits for it.
    if (m_chunk) {
        mixer().Mix_HaltChannel(m_channel);
    } else if (m_music && m_musicStarted) {
        mixer().Mix_HaltMusic();
        Mix_Music* const played = std::exchange(m_music, nullptr);
        if (!startBuilding(played))
            mixer().Mix_FreeMusic(played);
        m_musicStarted = false;
    }
    m_paused = false;
}

void TMediaPlayer::setPlayObserver(std::function<void(const TMediaPlayer&)> observer)
{
    playObserver() = std::move(observer);
}
