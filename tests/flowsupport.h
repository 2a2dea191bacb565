#pragma once
// Helpers for the tests of the run flow: record files on disk, a watch on
// the modal windows a chain opens, and a whole run driven through the real
// dialogs and cells.

#include "appfixture.h"
#include "main/records.h"
#include "platform/blinklabel.h"
#include "platform/rtl.h"
#include "platform/timer.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

namespace flow {

inline QString sheetPath(const QString& name)
{
    return testsupport::programFolder() + "/date/" + name + ".txt";
}

inline QString floppyPath()
{
    return testsupport::driveAFolder() + "/100dozi.txt";
}

inline QByteArray sjis(const QString& text)
{
    return records::encodeSjis(text);
}

// "◆" (81 9F in Shift-JIS) + date + "◆" + time.
inline QByteArray entry(const QString& date, const QString& time)
{
    const QByteArray marker("\x81\x9F", 2);
    return marker + sjis(date) + marker + time.toLatin1();
}

// A record file as the program writes it: 200 record lines (empty entries
// unless `lines` says otherwise), an empty line and two lines of one blank.
inline QList<QByteArray> recordLines(const QMap<int, QByteArray>& lines = {})
{
    QList<QByteArray> all;
    for (int k = 0; k < 200; ++k)
        all << lines.value(k, entry({}, {}));
    all << QByteArray() << QByteArray(" ") << QByteArray(" ");
    return all;
}

inline void writeFile(const QString& path, const QList<QByteArray>& lines)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    for (const QByteArray& line : lines)
        file.write(line + "\r\n");
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a file split at CR LF; a final CR LF adds no line.
inline QList<QByteArray> fileLines(const QString& path)
{
    const QByteArray data = fileBytes(path);
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype at; (at = data.indexOf("\r\n", start)) >= 0; start = at + 2)
        lines << data.mid(start, at - start);
    if (start < data.size())
        lines << data.mid(start);
    return lines;
}

// Names, sizes, kinds and modification times of everything in a folder.
inline QStringList folderState(const QString& folder)
{
    QStringList state;
    const auto entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QFileInfo& info : entries)
        state << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.fileName())
                     .arg(info.isDir())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    return state;
}

// While it lives, closes every modal window that opens when the current
// modal script has no action left for it, and counts them: a window that
// should not have opened fails the test instead of hanging it.
class StrayWindows : public QObject {
public:
    StrayWindows()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible() && testsupport::modalScriptDone()) {
                names << (w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
                w->close();
            }
        });
        m_timer.start(20);
    }
    QStringList names;

private:
    QTimer m_timer;
};

// The idle screen that the screen reset leaves. Start also empties the
// operator sign and the axis captions.
inline void verifyResetScreen(const AppFixture& f, bool signEmptied)
{
    TForm1* w = f.form;
    const std::pair<QLabel*, const char*> captions[] = {
        {w->hunlabel1, "0分"},   {w->byoulabel1, "0秒"},    {w->maehunlabel, "0分"},
        {w->maebyoulabel, "0秒"}, {w->besthunlabel, "0分"}, {w->bestbyoulabel, "0秒"},
        {w->maedatelabel, ""},    {w->bestdatelabel, ""},
    };
    for (const auto& [label, caption] : captions)
        QCOMPARE(label->text(), QString::fromUtf8(caption));
    QCOMPARE(w->hunlabel1->blinkRate(), 0);
    QCOMPARE(w->byoulabel1->blinkRate(), 0);
    QCOMPARE(w->Timer1->interval(), 0);
    QCOMPARE(runState(w).keika, 0);
    QCOMPARE(runState(w).hun, 0);
    QCOMPARE(runState(w).byou, 0);
    for (QLabel* label : {w->Image1, w->kigoulabel, w->uelabel, w->yokolabel})
        QVERIFY2(!label->isVisibleTo(w), qPrintable(label->objectName()));
    if (signEmptied)
        for (QLabel* label : {w->kigoulabel, w->uelabel, w->yokolabel})
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
    for (int k = 1; k <= 10; ++k) {
        for (QLabel* header : {w->lue[k], w->lyoko[k]}) {
            QVERIFY2(!header->isVisibleTo(w), qPrintable(header->objectName()));
            QVERIFY2(header->text().isEmpty(), qPrintable(header->objectName()));
        }
    }
    for (int n = 1; n <= 100; ++n) {
        QVERIFY2(!w->E[n]->Visible(), qPrintable(w->E[n]->objectName()));
        QVERIFY2(!w->E[n]->Enabled(), qPrintable(w->E[n]->objectName()));
        QVERIFY2(w->E[n]->Text().isEmpty(), qPrintable(w->E[n]->objectName()));
    }
}

} // namespace flow

namespace script {

// Runs `check` on the modal window, then `then`, which closes it; a check
// that fails still leaves the window closed.
inline testsupport::ModalAction inspect(std::function<void(QWidget*)> check, testsupport::ModalAction then)
{
    return [check, then](QWidget* w) {
        check(w);
        then(w);
    };
}

// Records the window's objectName (or its title when it has none), then acts.
inline testsupport::ModalAction noted(QStringList* names, testsupport::ModalAction then)
{
    return [names, then](QWidget* w) {
        *names << (w->objectName().isEmpty() ? w->windowTitle() : w->objectName());
        then(w);
    };
}

// Stores the text of a message box, then presses its button `button`.
inline testsupport::ModalAction box(QString* text, const QString& button = QStringLiteral("OK"))
{
    return [text, button](QWidget* w) {
        *text = w->windowTitle() + u'|' + testsupport::modalText(w);
        testsupport::clickButton(w, button);
    };
}

} // namespace script

namespace flow {

// The setup choices of one run: radio names of the record, operation, type
// and size dialogs.
struct Choice {
    QByteArray recording = "kiroku0";
    QByteArray operation = "tasu";
    QByteArray type = "tasu1";
    QByteArray size = "masu100";
};

// The actions of the setup chain for `c` (the floppy question answered with
// yes), ending with `atReady` on the ready dialog. `c` must outlive them.
inline std::vector<testsupport::ModalAction> chain(const Choice& c, testsupport::ModalAction atReady)
{
    std::vector<testsupport::ModalAction> actions{script::choose(c.recording.constData())};
    if (c.recording == "kiroku1")
        actions.push_back(script::button(QStringLiteral("はい(&Y)")));
    for (const QByteArray* radio : {&c.operation, &c.type, &c.size})
        actions.push_back(script::choose(radio->constData()));
    actions.push_back(atReady);
    return actions;
}

// Runs Start as its menu item does in the program, from inside the event
// loop (an error shows its box), with `actions` on the windows it opens:
// every action must run, and no other window open.
inline void start(AppFixture& f, std::vector<testsupport::ModalAction> actions)
{
    StrayWindows strays;
    testsupport::modalScript(std::move(actions));
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        f.form->N2->trigger();
        loop.quit();
    });
    loop.exec();
    QVERIFY2(testsupport::modalScriptDone(), "a window of the script did not open");
    QCOMPARE(strays.names, QStringList());
}

// Runs Start through every dialog (answering the floppy question with yes)
// and the ready dialog's OK: the run is on when it returns.
inline void startRun(AppFixture& f, const Choice& c)
{
    start(f, chain(c, script::ok()));
    QVERIFY(!f.form->N2->isEnabled());
    QVERIFY(f.activate());
}

// The open cells of the run, in cell order.
inline QList<int> openCells(const AppFixture& f)
{
    QList<int> cells;
    for (int n = 1; n <= 100; ++n)
        if (f.cell(n)->Enabled() && f.cell(n)->Visible())
            cells << n;
    return cells;
}

// Solves every open cell as a pupil does: the right answer typed and Tab,
// whose leave check locks the cell; the last cell is confirmed with Enter,
// which completes the run.
inline void solveRun(AppFixture& f)
{
    StrayWindows strays;
    const QList<int> cells = openCells(f);
    QVERIFY(!cells.isEmpty());
    for (int n : cells) {
        TSaNumEdit* cell = f.cell(n);
        QVERIFY2(cell->hasFocus(), qPrintable(cell->objectName()));
        QTest::keyClicks(cell, QString::number(runState(f.form).kotae[n]));
        QTest::keyClick(cell, n == cells.last() ? Qt::Key_Return : Qt::Key_Tab);
    }
    QCOMPARE(strays.names, QStringList());
}

} // namespace flow
