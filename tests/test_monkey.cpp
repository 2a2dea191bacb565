// A long random session on the whole program, as a restless pupil might give
// it: keys into the focused control, clicks on cells and on the on-screen
// keys, Start with every dialog answered at random (Cancel included), Reset,
// the About box and the usage text, clock ticks and right answers. Every
// message box that comes up is closed and counted. After each step the
// program's invariants are checked:
//   - a hidden cell is never enabled;
//   - at most one cross is painted, and it is the cross of the focused cell;
//   - the focused answer cell, if any, is visible and enabled;
//   - Start is disabled exactly while the run clock runs;
//   - no modal window is left open and the main window is alive.
// The session is deterministic for its seed.

#include "appfixture.h"
#include "main/createdlg.h"
#include "main/kirokudlg.h"
#include "main/records.h"
#include "platform/lightlabel.h"
#include "platform/look.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <array>
#include <deque>
#include <map>
#include <random>

using testsupport::driveAFolder;
using testsupport::programFolder;

namespace {

const QColor activeOrange = platform::bgr(0x4080FF);
const QColor crossYellow = platform::bgr(0x9BFFFF);

// Whether cell m lies on the cross of cell n: above it in its column or
// left of it in its row.
bool onCross(int m, int n)
{
    const int r = grid::rowOf(m), c = grid::columnOf(m);
    return (c == grid::columnOf(n) && r < grid::rowOf(n)) || (r == grid::rowOf(n) && c < grid::columnOf(n));
}

// The names a new grade sheet is given: plain ones, one that exists, ones
// the program refuses.
const char* const newSheetNames[] = {"はなこ", "good", "a/b", "..", "", "新しいひょう"};

int percent(std::mt19937& rng)
{
    return int(rng() % 100);
}

template <class T>
T* pick(std::mt19937& rng, const QList<T*>& items)
{
    return items.at(qsizetype(rng() % std::size_t(items.size())));
}

// Answers every modal window at random while it is shown: the setup
// dialogs, the sheet-name dialog, the About box, the usage text and every
// message box. It polls on a timer of its own, so it acts inside the modal
// window's event loop as a pupil would.
class Responder : public QObject {
public:
    explicit Responder(std::mt19937& rng)
        : rng(rng)
    {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(2);
    }

    std::map<QString, int> modals;   // windows answered, by name
    std::map<QString, int> errors;   // error boxes, by text
    std::map<QString, int> messages; // other message boxes, by text

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == waitingOn)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            answer(box);
            return;
        }
        const QString name = modal->objectName();
        ++modals[name];
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OKBtn"), Qt::FindDirectChildrenOnly);
        auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("CancelBtn"), Qt::FindDirectChildrenOnly);
        const bool chain = ok && cancel && name != QLatin1String("createdlg");

        if (chain && percent(rng) < 8) {
            // Cancel, by its button or by Esc.
            if (rng() % 2)
                cancel->click();
            else
                QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        if (name == QLatin1String("kirokudlg")) {
            if (chooseRecording(static_cast<Tkirokudlg*>(modal)))
                return; // a new grade sheet is being made; come back afterwards
        } else if (name == QLatin1String("createdlg")) {
            auto* create = static_cast<Tcreatedlg*>(modal);
            create->Edit1->setText(QString::fromUtf8(newSheetNames[rng() % std::size(newSheetNames)]));
            if (percent(rng) < 15 || !create->OKBtn->isEnabled())
                create->CancelBtn->click();
            else
                create->OKBtn->click();
            return;
        } else if (chain) {
            // The operation, type and size dialogs: any radio; the ready
            // dialog has none.
            const QList<QRadioButton*> radios = modal->findChildren<QRadioButton*>();
            if (!radios.isEmpty())
                pick(rng, radios)->click();
        }
        if (ok && ok->isEnabled())
            ok->click();
        else if (cancel)
            cancel->click();
        else if (rng() % 2 || !dialog)
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            pick(rng, modal->findChildren<QPushButton*>())->click();
    }

    // Chooses how the run is recorded. Returns true when it asked for a new
    // grade sheet instead, which opens the sheet-name dialog over this one.
    bool chooseRecording(Tkirokudlg* k)
    {
        const int roll = percent(rng);
        QRadioButton* mode = roll < 40 ? k->kiroku0 : roll < 65 ? k->kiroku1 : k->kiroku2;
        mode->click();
        if (mode != k->kiroku2)
            return false;
        if (percent(rng) < 20) {
            // The button opens a modal dialog of its own; press it from the
            // event loop, not from inside this poll.
            waitingOn = k;
            QTimer::singleShot(0, k, [this, k] {
                k->newseiseki->click();
                waitingOn = nullptr;
            });
            return true;
        }
        if (k->kirokucombo->count() > 0)
            k->kirokucombo->setCurrentIndex(int(rng() % std::size_t(k->kirokucombo->count())));
        return false;
    }

    void answer(QMessageBox* box)
    {
        const QString text = box->text();
        QString wanted = QStringLiteral("OK");
        if (box->icon() == QMessageBox::Critical) {
            ++errors[text];
        } else {
            ++messages[text];
            if (box->icon() == QMessageBox::Question)
                wanted = percent(rng) < 75 ? QStringLiteral("はい(&Y)") : QStringLiteral("いいえ(&N)");
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == wanted) {
                b->click();
                return;
            }
        }
        ++errors[QStringLiteral("message box without button ") + wanted + QStringLiteral(": ") + text];
        box->reject();
    }

    std::mt19937& rng;
    QTimer timer;
    QPointer<QWidget> waitingOn;
};

// One step of the session.
enum class Step {
    Digit,
    Point,
    Backspace,
    Delete,
    Enter,
    Arrow,
    Tab,
    BackTab,
    ClickCell,
    ClickDigitKey,
    ClickDeleteKey,
    ClickOKKey,
    Start,
    Reset,
    About,
    Usage,
    Tick,
    RightAnswer,
};

struct Weighted {
    Step step;
    int weight;
    const char* name;
};

const Weighted steps[] = {
    {Step::Digit, 16, "digit"},         {Step::Point, 2, "point"},
    {Step::Backspace, 3, "Backspace"},  {Step::Delete, 3, "Delete"},
    {Step::Enter, 6, "Enter"},          {Step::Arrow, 8, "arrow"},
    {Step::Tab, 3, "Tab"},              {Step::BackTab, 3, "Shift+Tab"},
    {Step::ClickCell, 6, "click cell"}, {Step::ClickDigitKey, 6, "click digit key"},
    {Step::ClickDeleteKey, 2, "click delete key"},
    {Step::ClickOKKey, 4, "click OK key"},
    {Step::Start, 3, "F5"},             {Step::Reset, 1, "F7"},
    {Step::About, 1, "Ctrl+A"},         {Step::Usage, 1, "F1"},
    {Step::Tick, 4, "clock tick"},      {Step::RightAnswer, 40, "right answer"},
};

class Monkey {
public:
    Monkey(TForm1* form, unsigned seed)
        : form(form), rng(seed), responder(rng)
    {
        for (const Weighted& w : steps)
            totalWeight += w.weight;
    }

    // Runs one random step; returns its description.
    QString step()
    {
        int roll = int(rng() % unsigned(totalWeight));
        const Weighted* chosen = steps;
        while (roll >= chosen->weight)
            roll -= (chosen++)->weight;
        ++counts[chosen->name];
        const QString what = perform(chosen->step);
        QCoreApplication::processEvents();
        // A window manager gives the activation back to the main window when
        // a dialog over it closes; the offscreen platform leaves it to us.
        if (!QApplication::activeModalWidget() && QApplication::activeWindow() != form) {
            form->activateWindow();
            activated = QTest::qWaitFor([this] { return QApplication::activeWindow() == form; });
        }
        return QString::fromUtf8(chosen->name) + (what.isEmpty() ? QString() : u' ' + what);
    }

    // The first invariant that does not hold, or an empty text.
    QString violation() const
    {
        if (form.isNull() || !form->isVisible())
            return QStringLiteral("the main window is gone");
        if (!activated)
            return QStringLiteral("the main window could not be activated again");
        if (QWidget* modal = QApplication::activeModalWidget())
            return QStringLiteral("modal window %1 left open").arg(modal->objectName());

        for (int n = 1; n <= TForm1::cellCount; ++n) {
            const TSaNumEdit* cell = form->E[n];
            if (!cell->isVisibleTo(form) && (cell->isEnabled() || cell->Enabled()))
                return QStringLiteral("hidden cell %1 is enabled").arg(cell->objectName());
        }

        QStringList navy, orange;
        for (int k = 1; k <= TForm1::side; ++k)
            for (QLabel* header : {form->lue[k], form->lyoko[k]})
                if (header->palette().color(QPalette::Window) == platform::clNavy)
                    navy << header->objectName();
        for (int n = 1; n <= TForm1::cellCount; ++n)
            if (form->E[n]->color() == activeOrange)
                orange << form->E[n]->objectName();
        if (navy.size() > 2 || orange.size() > 1)
            return QStringLiteral("more than one cross: %1 %2").arg(navy.join(u','), orange.join(u','));

        QWidget* focus = QApplication::focusWidget();
        for (int n = 1; n <= TForm1::cellCount; ++n) {
            TSaNumEdit* cell = form->E[n];
            if ((cell == focus || cell == form->focusWidget())
                && (!cell->isVisibleTo(form) || !cell->isEnabled() || !cell->Enabled()))
                return QStringLiteral("focused cell %1 is %2").arg(cell->objectName(),
                                                                    cell->isVisibleTo(form) ? "disabled" : "hidden");
        }

        // The painted cross is the focused cell's.
        const int active = form->activeCell();
        for (int m = 1; m <= TForm1::cellCount; ++m) {
            const bool yellow = form->E[m]->color() == crossYellow;
            if (yellow != (active && onCross(m, active)))
                return QStringLiteral("cell %1 is %2; focused cell %3")
                    .arg(form->E[m]->objectName(), yellow ? "yellow" : "not yellow")
                    .arg(active ? form->E[active]->objectName() : QStringLiteral("none"));
        }
        if (const int n = active) {
            const QStringList expected{form->lue[grid::columnOf(n)]->objectName(),
                                       form->lyoko[grid::rowOf(n)]->objectName()};
            QStringList sortedNavy = navy, sortedExpected = expected;
            sortedNavy.sort();
            sortedExpected.sort();
            if (orange != QStringList{form->E[n]->objectName()} || sortedNavy != sortedExpected)
                return QStringLiteral("focused cell %1 but cross %2 %3")
                    .arg(form->E[n]->objectName(), navy.join(u','), orange.join(u','));
        } else if (!navy.isEmpty() || !orange.isEmpty()) {
            return QStringLiteral("no focused cell but cross %1 %2").arg(navy.join(u','), orange.join(u','));
        }

        if (form->N2->isEnabled() != (form->Timer1->interval() == 0))
            return QStringLiteral("Start is %1 while the clock %2")
                .arg(form->N2->isEnabled() ? "enabled" : "disabled",
                     form->Timer1->interval() ? "runs" : "stands");
        return {};
    }

    // Ends the session with Quit.
    void quit()
    {
        QTest::keyClick(focusTarget(), Qt::Key_F10);
        QCoreApplication::processEvents();
    }

    QPointer<TForm1> form;
    std::mt19937 rng;
    Responder responder;
    std::map<QString, int> counts;
    int runsStarted = 0;
    int runsCompleted = 0;
    std::array<int, 3> completedByRecording{}; // not recorded, floppy, grade sheet
    bool activated = true;

private:
    QWidget* focusTarget() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : form.data();
    }

    QList<int> openCells() const
    {
        QList<int> open;
        for (int n = 1; n <= TForm1::cellCount; ++n)
            if (form->E[n]->Enabled() && form->E[n]->Visible())
                open << n;
        return open;
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focusTarget(), k, modifiers);
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Runs a step that may start a run or finish one, counting both.
    template <class Action>
    void watched(Action&& action)
    {
        const bool running = form->Timer1->interval() > 0;
        const bool finished = form->Image1->isVisibleTo(form);
        action();
        if (!running && form->Timer1->interval() > 0)
            ++runsStarted;
        if (!finished && form->Image1->isVisibleTo(form)) {
            ++runsCompleted;
            ++completedByRecording[int(form->dialogs().kirokudlg->recording())];
        }
    }

    QString perform(Step s)
    {
        static const Qt::Key arrows[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
        switch (s) {
        case Step::Digit: {
            const int d = int(rng() % 10);
            key(Qt::Key(Qt::Key_0 + d));
            return QString::number(d);
        }
        case Step::Point: key(Qt::Key_Period); break;
        case Step::Backspace: key(Qt::Key_Backspace); break;
        case Step::Delete: key(Qt::Key_Delete); break;
        case Step::Enter: watched([&] { key(Qt::Key_Return); }); break;
        case Step::Arrow: key(arrows[rng() % 4]); break;
        case Step::Tab: key(Qt::Key_Tab); break;
        case Step::BackTab: key(Qt::Key_Backtab, Qt::ShiftModifier); break;
        case Step::ClickCell: {
            const int n = 1 + int(rng() % TForm1::cellCount);
            click(form->E[n]);
            return form->E[n]->objectName();
        }
        case Step::ClickDigitKey: {
            const int d = int(rng() % 10);
            click(form->btn[d]);
            return QString::number(d);
        }
        case Step::ClickDeleteKey: click(form->btnkesu); break;
        case Step::ClickOKKey: watched([&] { click(form->btnOK); }); break;
        case Step::Start: watched([&] { key(Qt::Key_F5); }); break;
        case Step::Reset: key(Qt::Key_F7); break;
        case Step::About: key(Qt::Key_A, Qt::ControlModifier); break;
        case Step::Usage: key(Qt::Key_F1); break;
        case Step::Tick:
            // The clock ticks only while it runs; otherwise the event loop
            // turns once, as it does between a pupil's actions.
            if (form->Timer1->interval() > 0)
                form->Timer1Timer();
            else
                QTest::qWait(1);
            break;
        case Step::RightAnswer: return rightAnswer();
        }
        return {};
    }

    // Types the focused cell's answer and confirms it with Enter or with the
    // on-screen keys; without a focused cell, clicks an open cell.
    QString rightAnswer()
    {
        const int n = form->activeCell();
        if (!n) {
            const QList<int> open = openCells();
            if (open.isEmpty())
                return QStringLiteral("(no open cell)");
            const int m = open.at(qsizetype(rng() % std::size_t(open.size())));
            click(form->E[m]);
            return QStringLiteral("(clicked %1)").arg(form->E[m]->objectName());
        }
        TSaNumEdit* cell = form->E[n];
        const QString answer = QString::number(runState(form).kotae[n]);
        watched([&] {
            for (int i = 0; i < 12 && !cell->Text().isEmpty(); ++i)
                QTest::keyClick(cell, Qt::Key_Backspace);
            if (rng() % 3) {
                QTest::keyClicks(cell, answer);
                QTest::keyClick(cell, Qt::Key_Return);
            } else {
                for (QChar c : answer)
                    click(form->btn[c.digitValue()]);
                click(form->btnOK);
            }
        });
        return cell->objectName() + u'=' + answer;
    }

    int totalWeight = 0;
};

QString nameOf(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("-");
}

QByteArray sjis(const char* utf8)
{
    return records::encodeSjis(QString::fromUtf8(utf8));
}

// A record file with its 200 record lines, one empty line and two lines of
// one blank.
QByteArray recordFile(const QByteArray& recordLine)
{
    QByteArray data;
    for (int k = 0; k < records::recordLineCount; ++k)
        data += recordLine + "\r\n";
    return data + "\r\n \r\n \r\n";
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

// Every line the program writes is "◆◆" or "◆" + date + "◆" + seconds.
bool wellFormedRecordFile(const QString& path, QString* why)
{
    records::RecordBuffer buffer;
    try {
        buffer.load(path, path);
    } catch (...) {
        *why = path + QStringLiteral(": cannot be read");
        return false;
    }
    if (buffer.lines().size() < records::recordLineCount) {
        *why = path + QStringLiteral(": %1 lines").arg(buffer.lines().size());
        return false;
    }
    const records::Records found = records::scan(buffer);
    for (int k = 0; k < records::recordLineCount; ++k) {
        const QString time = records::decodeSjis(found[k].timetext);
        if (!time.isEmpty() && !QRegularExpression(QStringLiteral("^[0-9]+$")).match(time).hasMatch()) {
            *why = path + QStringLiteral(": line %1 has time '%2'").arg(k).arg(time);
            return false;
        }
    }
    return true;
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

private slots:
    void randomSession_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("stepCount");
        QTest::newRow("seed 20240401") << 20240401u << 3000;
        QTest::newRow("seed 7") << 7u << 3000;
    }

    void randomSession()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, stepCount);

        // Grade sheets: a sound one, one whose times are not numbers (its
        // drills end in the error box), and one that was cut short.
        const QString sheets = programFolder() + QStringLiteral("/date");
        QDir(sheets).removeRecursively();
        QVERIFY(QDir().mkpath(sheets));
        QFile::remove(driveAFolder() + QStringLiteral("/100dozi.txt"));
        writeFile(sheets + QStringLiteral("/good.txt"), recordFile(sjis("◆◆")));
        writeFile(sheets + QStringLiteral("/bad.txt"), recordFile(sjis("◆2024/04/01◆いち")));
        writeFile(sheets + QStringLiteral("/short.txt"), sjis("◆2024/04/01◆61\r\n◆◆\r\n"));

        AppFixture f;
        Monkey monkey(f.form, seed);
        std::deque<QString> recent;
        for (int i = 0; i < stepCount; ++i) {
            recent.push_back(QStringLiteral("%1: %2").arg(i).arg(monkey.step()));
            if (recent.size() > 25)
                recent.pop_front();
            const QString broken = monkey.violation();
            if (!broken.isEmpty()) {
                for (const QString& s : recent)
                    qInfo("  %s", qPrintable(s));
                qInfo("  active window %s, focus %s, main window's focus %s",
                      qPrintable(nameOf(QApplication::activeWindow())), qPrintable(nameOf(QApplication::focusWidget())),
                      qPrintable(nameOf(f.form->focusWidget())));
                QFAIL(qPrintable(QStringLiteral("step %1: %2").arg(i).arg(broken)));
            }
        }

        for (const auto& [name, count] : monkey.counts)
            qInfo("step %-18s %5d", qPrintable(name), count);
        for (const auto& [name, count] : monkey.responder.modals)
            qInfo("dialog %-18s %5d", qPrintable(name), count);
        for (const auto& [text, count] : monkey.responder.messages)
            qInfo("message box %5d  %s", count, qPrintable(text));
        for (const auto& [text, count] : monkey.responder.errors)
            qInfo("error box %5d  %s", count, qPrintable(text));
        qInfo("runs started %d, completed %d (not recorded %d, floppy %d, grade sheet %d)", monkey.runsStarted,
              monkey.runsCompleted, monkey.completedByRecording[0], monkey.completedByRecording[1],
              monkey.completedByRecording[2]);

        // The only error boxes are those of texts that are not whole numbers:
        // the broken grade sheet's times and the on-screen keys on a decimal.
        const QRegularExpression notAnInteger(QStringLiteral("^'.*' は整数ではありません\\.$"));
        for (const auto& [text, count] : monkey.responder.errors)
            QVERIFY2(notAnInteger.match(text).hasMatch(), qPrintable(text));
        // The session reached the places it is meant to exercise.
        QVERIFY(monkey.runsStarted > 5);
        QVERIFY(monkey.runsCompleted > 0);

        // The record files the program wrote are sound.
        QString why;
        for (const QFileInfo& file : QDir(sheets).entryInfoList({QStringLiteral("*.txt")}, QDir::Files))
            if (file.fileName() != QLatin1String("bad.txt") && file.fileName() != QLatin1String("short.txt"))
                QVERIFY2(wellFormedRecordFile(file.filePath(), &why), qPrintable(why));
        const QString floppy = driveAFolder() + QStringLiteral("/100dozi.txt");
        if (QFile::exists(floppy))
            QVERIFY2(wellFormedRecordFile(floppy, &why), qPrintable(why));

        monkey.quit();
        QVERIFY(!monkey.form->isVisible());
    }
};

HM_TEST_MAIN(TestMonkey)
#include "test_monkey.moc"
