// The dialogs of the drill and the generation window: their layouts, the
// record dialog's rules and new grade sheets, the sheet-name dialog, the
// size dialog's signal, the ready dialog's focus and the usage text.

#include "main/aboutbox.h"
#include "main/createdlg.h"
#include "main/frandom.h"
#include "main/helpdlg.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/records.h"
#include "main/typedlg.h"
#include "platform/dialogs.h"
#include "testmain.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

using testsupport::whenModal;

// The record dialog with its own record buffer and sheet-name dialog.
struct RecordDialogs {
    // Members are built in declaration order, so memo1 and createdlg exist before kirokudlg is
    // given them, and kirokudlg is destroyed first.
    records::RecordBuffer memo1;
    Tcreatedlg createdlg;
    Tkirokudlg kirokudlg;
    // folder is where the record dialog lists its sheets and writes new ones; each test passes its
    // own temporary folder.
    explicit RecordDialogs(const QString& folder) : kirokudlg(memo1, &createdlg, folder) {}
};

// Builds a fresh top-level window by object name and hands ownership to the caller. The map is
// built once, and at() throws std::out_of_range for a name it lacks. Every record dialog made here
// shares the one static buffer, which outlives them all, and uses the date folder under the
// current directory.
std::unique_ptr<QWidget> makeWindow(const QString& name)
{
    static records::RecordBuffer buffer;
    static const std::map<QString, std::function<QWidget*()>> factories = {
        {"kirokudlg", [] { return new Tkirokudlg(buffer, nullptr, QDir::currentPath() + "/date"); }},
        {"createdlg", [] { return new Tcreatedlg; }},
        {"kigoudlg", [] { return new Tkigoudlg; }},
        {"tasuDlg", [] { return new TtasuDlg; }},
        {"hikudlg", [] { return new Thikudlg; }},
        {"kakedlg", [] { return new Tkakedlg; }},
        {"masudlg", [] { return new Tmasudlg; }},
        {"jyunbiDlg", [] { return new TjyunbiDlg; }},
        {"Frandom", [] { return new TFrandom; }},
        {"AboutBox", [] { return new TAboutBox; }},
        {"helpDlg", [] { return new ThelpDlg; }},
    };
    return std::unique_ptr<QWidget>(factories.at(name)());
}

QWidget* control(QWidget* window, const QString& name)
{
    // findChild searches all descendants, not only direct children, and returns null when no
    // widget has that name, which the callers check with QVERIFY.
    return window->findChild<QWidget*>(name);
}

// Widgets a Tab press visits, in order, starting from the window.
QStringList tabSequence(QWidget* window)
{
    QStringList names;
    // The focus chain is a ring that comes back to the window, which ends the walk. Only the focus
    // policy filters it, so hidden and disabled widgets count, and each radio of a group is listed
    // even though Tab lands only on the checked one, as radioGroupIsOneTabStopAndArrowsCheck
    // shows.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus)
            names << w->objectName();
    return names;
}

// The widget that holds the focus once the modal window has been activated.
QWidget* settledFocus()
{
    // Gives up after 2000 ms and returns null, so a dialog that never takes the focus fails its
    // check instead of hanging the test.
    if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000))
        return nullptr;
    return QApplication::focusWidget();
}

// Types `text` into the sheet-name dialog, which must have opened with the
// focus in its name box, and confirms it with OK. The dialog is closed
// whatever it shows, so that a failing check never leaves it open.
void nameSheet(QWidget* modal, const QString& text)
{
    auto* dialog = qobject_cast<Tcreatedlg*>(modal);
    // QFAIL only returns from this helper, so the dialog is closed first to let the caller's modal
    // loop end.
    if (!dialog) {
        modal->close();
        QFAIL("the sheet-name dialog did not open");
    }
    // The focus is read before typing because keyClicks goes to Edit1 whatever holds the focus.
    // The comparison comes after OK so that a failure cannot keep the dialog open.
    QWidget* focused = settledFocus();
    QTest::keyClicks(dialog->Edit1, text);
    dialog->OKBtn->click();
    QCOMPARE(focused, dialog->Edit1);
}

// Expects an information box after the sheet-name dialog and stores its text.
void expectBox(QString* text)
{
    // The handler writes through text when the box opens, so the string must outlive the box;
    // clicking OK closes it and lets the flow under test go on.
    whenModal([text](QWidget* box) {
        *text = testsupport::modalText(box);
        testsupport::clickButton(box, "OK");
    });
}

void touch(const QString& path)
{
    // Opening for writing creates an empty file, or empties one that exists, and the file closes
    // when f leaves scope; a failing QVERIFY returns only from this helper.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void windows_data();
    void windows();
    void controls_data();
    void controls();
    void looks_data();
    void looks();
    void tabOrder_data();
    void tabOrder();
    void radioGroupIsOneTabStopAndArrowsCheck();
    void radioTakesAClickAnywhereInItsRectangle_data();
    void radioTakesAClickAnywhereInItsRectangle();
    void radioPressReleasedOutsideLeavesFocusOnTheChecked();
    void typeDialogs_data();
    void typeDialogs();
    void generationWindowHasNoBoxes();

    void usageText();
    void usageDialogClosesOnEnter();

    void sheetNameOkFollowsText_data();
    void sheetNameOkFollowsText();
    void firstKeyReplacesPrompt();

    void recordRadios_data();
    void recordRadios();
    void preselect_data();
    void preselect();
    void listsSheetFolderAtCreation();
    void newSheetIsCreatedAndSelected();
    void existingSheetIsRefused();
    void unplainNamesAreRefused_data();
    void unplainNamesAreRefused();
    void failedSaveLeavesListEmpty();

    void readyDialogKeepsFocusedButton();
    void staleActivationKeepsFocusedButton_data();
    void staleActivationKeepsFocusedButton();
    void sizeDialogReopensOnItsCheckedRadio();
    void sizeSignalOnlyOnChange();
};

void TestDialogs::windows_data()
{
    // Each row's tag is also the window's object name and its makeWindow key, since windows()
    // reads it back with currentDataTag.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QStringList>("controls");

    QTest::newRow("kirokudlg") << "成績は記録はどうしますか？" << QSize(392, 253)
        << QStringList{"Bevel1", "OKBtn", "CancelBtn", "kiroku0", "kiroku1", "kiroku2", "kirokucombo",
                       "newseiseki", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"};
    QTest::newRow("createdlg") << "成績表の名前を入力してください" << QSize(298, 112)
        << QStringList{"Bevel1", "Edit1", "OKBtn", "CancelBtn"};
    QTest::newRow("kigoudlg") << "どの計算にしますか？" << QSize(392, 156)
        << QStringList{"Bevel1", "tasu", "hiku", "kake", "OKBtn", "CancelBtn"};
    QTest::newRow("tasuDlg") << "タイプをきめましょう！" << QSize(392, 397)
        << QStringList{"Bevel1", "Label1", "OKBtn", "CancelBtn", "Image1", "Image7", "tasu1", "tasu7"};
    QTest::newRow("hikudlg") << "タイプをきめましょう！" << QSize(392, 303)
        << QStringList{"Bevel1", "Label1", "OKBtn", "CancelBtn", "Image1", "Image5", "hiku1", "hiku5"};
    QTest::newRow("kakedlg") << "タイプをきめましょう！" << QSize(392, 256)
        << QStringList{"Bevel1", "Label1", "OKBtn", "CancelBtn", "Image1", "Image4", "kake1", "kake4"};
    QTest::newRow("masudlg") << "マスの数を決めましょう！" << QSize(384, 277)
        << QStringList{"Bevel1", "OKBtn", "CancelBtn", "masu25", "masu36", "masu49", "masu64", "masu81",
                       "masu100"};
    QTest::newRow("jyunbiDlg") << "Ａｒｅ　ｙｏｕ　ｒｅａｄｙ？" << QSize(392, 109)
        << QStringList{"Label1", "Label2", "Label3", "OKBtn", "CancelBtn"};
    // The generation window is 232 by 5 and has no named controls to check.
    QTest::newRow("Frandom") << "ランダム変数稼働中（すこしだけまってね！）" << QSize(232, 5) << QStringList{};
    QTest::newRow("AboutBox") << "バージョン情報" << QSize(298, 213)
        << QStringList{"Panel1", "ProgramIcon", "ProductName", "Version", "Comments", "OKButton"};
    QTest::newRow("helpDlg") << "ポコタンさんの使い方" << QSize(590, 545) << QStringList{"Memo1", "OKBtn"};
}

void TestDialogs::windows()
{
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(QStringList, controls);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    auto window = makeWindow(name);
    QCOMPARE(window->objectName(), name);
    QCOMPARE(window->windowTitle(), caption);
    QVERIFY(window->isWindow());
    // Size, minimum and maximum all equal the client size, so the window cannot be resized.
    QCOMPARE(window->size(), client);
    QCOMPARE(window->minimumSize(), client);
    QCOMPARE(window->maximumSize(), client);
    QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Only the presence of each named child is checked here; controls() checks place and text.
    for (const QString& c : controls)
        QVERIFY2(control(window.get(), c), qPrintable(c));
}

void TestDialogs::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // An empty text skips the text check, for the combo box, bevels, images and memo.
    QTest::addColumn<QString>("text");

    QTest::newRow("kiroku OK") << "kirokudlg" << "OKBtn" << QRect(320, 8, 63, 25) << "OK";
    QTest::newRow("kiroku2") << "kirokudlg" << "kiroku2" << QRect(24, 136, 281, 17) << "下の成績表から選んで記録する";
    QTest::newRow("kirokucombo") << "kirokudlg" << "kirokucombo" << QRect(40, 176, 241, 23) << "";
    QTest::newRow("newseiseki") << "kirokudlg" << "newseiseki" << QRect(40, 208, 241, 25)
                                << "成績表がないので新しく成績表を作る";
    QTest::newRow("kiroku Label6") << "kirokudlg" << "Label6" << QRect(232, 124, 31, 11) << "き　ろく";
    QTest::newRow("kiroku Label7") << "kirokudlg" << "Label7" << QRect(195, 160, 85, 12) << "ここをおす！↓";
    QTest::newRow("Edit1") << "createdlg" << "Edit1" << QRect(16, 24, 265, 33) << "名前を入力しましょう";
    QTest::newRow("create Cancel") << "createdlg" << "CancelBtn" << QRect(152, 80, 75, 25) << "キャンセル";
    QTest::newRow("kake") << "kigoudlg" << "kake" << QRect(32, 104, 233, 25) << "かけ算（４タイプ）";
    QTest::newRow("kigou Bevel1") << "kigoudlg" << "Bevel1" << QRect(8, 8, 281, 137) << "";
    QTest::newRow("tasu heading") << "tasuDlg" << "Label1" << QRect(16, 16, 177, 25) << "たし算（７タイプ）";
    QTest::newRow("tasu2") << "tasuDlg" << "tasu2" << QRect(24, 120, 153, 17) << "１□＋１けた";
    QTest::newRow("tasu7") << "tasuDlg" << "tasu7" << QRect(24, 360, 241, 17) << "たし算なら何でもこい！";
    QTest::newRow("tasu Image7") << "tasuDlg" << "Image7" << QRect(16, 336, 57, 17) << "";
    QTest::newRow("tasu Bevel1") << "tasuDlg" << "Bevel1" << QRect(8, 8, 289, 385) << "";
    QTest::newRow("hiku3") << "hikudlg" << "hiku3" << QRect(24, 168, 153, 17) << "２けた－１□";
    QTest::newRow("hiku5") << "hikudlg" << "hiku5" << QRect(24, 264, 233, 17) << "ひき算なら何でもこい！";
    QTest::newRow("hiku Bevel1") << "hikudlg" << "Bevel1" << QRect(8, 8, 289, 289) << "";
    QTest::newRow("kake1") << "kakedlg" << "kake1" << QRect(24, 72, 153, 17) << "九九";
    QTest::newRow("kake3") << "kakedlg" << "kake3" << QRect(24, 168, 153, 17) << "２けた×１けた";
    QTest::newRow("kake4") << "kakedlg" << "kake4" << QRect(24, 216, 209, 17) << "かけ算なら何でもこい！";
    QTest::newRow("kake Bevel1") << "kakedlg" << "Bevel1" << QRect(8, 8, 289, 241) << "";
    QTest::newRow("kake Cancel") << "kakedlg" << "CancelBtn" << QRect(308, 38, 75, 25) << "キャンセル";
    QTest::newRow("masu81") << "masudlg" << "masu81" << QRect(24, 184, 145, 25) << "８１マス計算";
    QTest::newRow("masu100") << "masudlg" << "masu100" << QRect(24, 224, 233, 25) << "１００マス計算";
    QTest::newRow("ready Label1") << "jyunbiDlg" << "Label1" << QRect(40, 24, 324, 37) << "準備はいいですか？";
    QTest::newRow("ready Label3") << "jyunbiDlg" << "Label3" << QRect(92, 8, 12, 12) << "び";
    QTest::newRow("ready OK") << "jyunbiDlg" << "OKBtn" << QRect(32, 76, 162, 25) << "１００マス計算スタート";
    QTest::newRow("ready Cancel") << "jyunbiDlg" << "CancelBtn" << QRect(207, 76, 162, 25) << "やっぱりやめる";
    QTest::newRow("about icon") << "AboutBox" << "ProgramIcon" << QRect(8, 8, 57, 57) << "";
    QTest::newRow("about comments") << "AboutBox" << "Comments" << QRect(8, 120, 265, 33)
                                    << "　たし算、ひき算、かけ算の全１６種類、パターン数無限大？のルミナード";
    QTest::newRow("about OK") << "AboutBox" << "OKButton" << QRect(111, 180, 75, 25) << "OK";
    QTest::newRow("help memo") << "helpDlg" << "Memo1" << QRect(8, 8, 409, 529) << "";
    QTest::newRow("help OK") << "helpDlg" << "OKBtn" << QRect(508, 512, 75, 25) << "とじる";
}

void TestDialogs::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto w = makeWindow(window);
    QWidget* c = control(w.get(), name);
    QVERIFY(c);
    // geometry() is relative to the control's parent widget.
    QCOMPARE(c->geometry(), geometry);
    // A widget without a text property yields an invalid variant and so an empty string, which
    // fails against a non-empty row.
    if (!text.isEmpty())
        QCOMPARE(c->property("text").toString(), text);
}

void TestDialogs::looks_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("fill"); // invalid: not filled

    // none and the default QColor() are both invalid, so a row with either skips that colour
    // check.
    const QColor none;
    const QColor white(255, 255, 255);
    QTest::newRow("kiroku radio") << "kirokudlg" << "kiroku1" << "IPAPGothic" << 19 << false << QColor() << none;
    QTest::newRow("reading") << "kirokudlg" << "Label3" << "IPAPGothic" << 11 << false << QColor() << none;
    QTest::newRow("Label7") << "kirokudlg" << "Label7" << "IPAPGothic" << 12 << true << QColor(255, 0, 0) << none;
    QTest::newRow("Edit1") << "createdlg" << "Edit1" << "IPAPGothic" << 24 << false << QColor() << none;
    QTest::newRow("create Cancel") << "createdlg" << "CancelBtn" << "IPAGothic" << 13 << false << QColor() << none;
    QTest::newRow("tasu") << "kigoudlg" << "tasu" << "IPAPGothic" << 24 << false << white << QColor(0, 0, 255);
    QTest::newRow("hiku") << "kigoudlg" << "hiku" << "IPAPGothic" << 24 << false << white << QColor(0, 128, 0);
    QTest::newRow("kake") << "kigoudlg" << "kake" << "IPAPGothic" << 24 << false << white << QColor(255, 0, 0);
    QTest::newRow("kake heading") << "kakedlg" << "Label1" << "IPAPGothic" << 24 << false << white
                                  << QColor(255, 0, 0);
    QTest::newRow("hiku radio") << "hikudlg" << "hiku2" << "IPAPGothic" << 19 << true << QColor() << none;
    QTest::newRow("masu25") << "masudlg" << "masu25" << "IPAPGothic" << 21 << true << QColor() << none;
    QTest::newRow("masu100") << "masudlg" << "masu100" << "IPAGothic" << 27 << true << QColor(255, 0, 0) << none;
    QTest::newRow("ready") << "jyunbiDlg" << "Label1" << "IPAPGothic" << 37 << false << white << none;
    QTest::newRow("ready button") << "jyunbiDlg" << "CancelBtn" << "IPAPGothic" << 12 << false << QColor() << none;
    QTest::newRow("product") << "AboutBox" << "ProductName" << "IPAPGothic" << 19 << true << QColor(128, 0, 0)
                             << none;
    QTest::newRow("memo") << "helpDlg" << "Memo1" << "IPAGothic" << 12 << false << QColor() << none;
}

void TestDialogs::looks()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QColor, text);
    QFETCH(QColor, fill);

    auto w = makeWindow(window);
    QWidget* c = control(w.get(), name);
    QVERIFY(c);
    // QFontInfo reports the family the font database actually matched, not the one asked for, so a
    // font missing on the system fails the row.
    QCOMPARE(QFontInfo(c->font()).family(), family);
    // pixelSize() is -1 for a font sized in points, so each control's font must be set in pixels.
    QCOMPARE(c->font().pixelSize(), pixelSize);
    QCOMPARE(c->font().bold(), bold);
    if (text.isValid())
        QCOMPARE(c->palette().color(QPalette::WindowText), text);
    if (fill.isValid()) {
        QVERIFY(c->autoFillBackground());
        // The fill is read from the palette colour of the control's own background role, which
        // autoFillBackground paints.
        QCOMPARE(c->palette().color(c->backgroundRole()), fill);
    }
}

void TestDialogs::tabOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("kirokudlg") << "kirokudlg"
        << QStringList{"OKBtn", "CancelBtn", "kiroku0", "kiroku1", "kiroku2", "kirokucombo", "newseiseki"};
    QTest::newRow("createdlg") << "createdlg" << QStringList{"Edit1", "OKBtn", "CancelBtn"};
    QTest::newRow("kigoudlg") << "kigoudlg" << QStringList{"OKBtn", "CancelBtn", "tasu", "hiku", "kake"};
    QTest::newRow("hikudlg") << "hikudlg"
        << QStringList{"OKBtn", "CancelBtn", "hiku1", "hiku2", "hiku3", "hiku4", "hiku5"};
    QTest::newRow("masudlg") << "masudlg"
        << QStringList{"OKBtn", "CancelBtn", "masu25", "masu36", "masu49", "masu64", "masu81", "masu100"};
    QTest::newRow("jyunbiDlg") << "jyunbiDlg" << QStringList{"OKBtn", "CancelBtn"};
    QTest::newRow("helpDlg") << "helpDlg" << QStringList{"OKBtn"};
}

void TestDialogs::tabOrder()
{
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    auto w = makeWindow(window);
    QCOMPARE(tabSequence(w.get()), order);
    // The first control in tab order holds the focus at the first showing.
    QCOMPARE(w->focusWidget()->objectName(), order.first());
}

void TestDialogs::radioGroupIsOneTabStopAndArrowsCheck()
{
    // The size dialog opens with masu100 checked, so the second Tab from OK, past Cancel, enters
    // the radio group on masu100.
    auto w = makeWindow("masudlg");
    auto* dialog = static_cast<Tmasudlg*>(w.get());
    QList<int> previews;
    connect(dialog, &Tmasudlg::sizeClicked, [&](int size) { previews << size; });
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->OKBtn->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->masu100);
    // Each arrow key moves both the check and the focus and emits sizeClicked with the new radio's
    // index, 0 for masu25: Up gives 4, Down 5, and Down from the last radio wraps to 0.
    QTest::keyClick(dialog->masu100, Qt::Key_Up);
    QVERIFY(dialog->masu81->isChecked());
    QCOMPARE(QApplication::focusWidget(), dialog->masu81);
    QTest::keyClick(dialog->masu81, Qt::Key_Down);
    QTest::keyClick(dialog->masu100, Qt::Key_Down); // wraps to the first radio
    QVERIFY(dialog->masu25->isChecked());
    QCOMPARE(previews, (QList<int>{4, 5, 0}));
    // The group is a single Tab stop, so Tab from it goes on to OK.
    QTest::keyClick(dialog->masu25, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->OKBtn);

    // Checked from code, the group keeps the window's focus on its checked radio.
    dialog->masu25->setFocus();
    // focusWidget is the window's remembered focus, so it follows the check from masu25 to
    // masu100.
    dialog->checkMasu100();
    QCOMPARE(dialog->focusWidget(), dialog->masu100);
}

void TestDialogs::radioTakesAClickAnywhereInItsRectangle_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("x"); // where the click lands; -1: 3 pixels inside the right end
    // Every radio of each group gets a row whose click lands 3 pixels inside its right end, far
    // from the indicator.
    const std::pair<const char*, QStringList> groups[] = {
        {"kirokudlg", {"kiroku0", "kiroku1", "kiroku2"}},
        {"kigoudlg", {"tasu", "hiku", "kake"}},
        {"tasuDlg", {"tasu1", "tasu2", "tasu3", "tasu4", "tasu5", "tasu6", "tasu7"}},
        {"hikudlg", {"hiku1", "hiku2", "hiku3", "hiku4", "hiku5"}},
        {"kakedlg", {"kake1", "kake2", "kake3", "kake4"}},
        {"masudlg", {"masu25", "masu36", "masu49", "masu64", "masu81", "masu100"}},
    };
    for (const auto& [window, radios] : groups)
        for (const QString& radio : radios)
            QTest::addRow("%s %s", window, qPrintable(radio)) << window << radio << -1;
    // One more row clicks kake1 at x 140, inside its 153-pixel width.
    QTest::newRow("kakedlg kake1 at 140") << "kakedlg" << "kake1" << 140;
}

// A click anywhere in a radio's rectangle checks it, and the focus stays on
// the checked radio, so the next Enter starts the drill that was clicked.
void TestDialogs::radioTakesAClickAnywhereInItsRectangle()
{
    QFETCH(QString, window);
    QFETCH(QString, radio);
    QFETCH(int, x);

    auto w = makeWindow(window);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* target = qobject_cast<QRadioButton*>(control(w.get(), radio));
    QVERIFY(target);
    // Start from another radio of the group checked.
    for (QRadioButton* other : w->findChildren<QRadioButton*>())
        if (other != target && other->isEnabled()) {
            // The first enabled radio other than the target is checked; the group being exclusive,
            // this leaves the target unchecked, which the next check confirms.
            other->setChecked(true);
            break;
        }
    QVERIFY(!target->isChecked());

    // A negative x means width - 3; the click always lands halfway down.
    const QPoint at(x < 0 ? target->width() - 3 : x, target->height() / 2);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QVERIFY(target->isChecked());
    // The focus must follow the click to the checked radio.
    QCOMPARE(QApplication::focusWidget(), target);
}

void TestDialogs::radioPressReleasedOutsideLeavesFocusOnTheChecked()
{
    auto w = makeWindow("masudlg");
    auto* dialog = static_cast<Tmasudlg*>(w.get());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // A press near masu36's right end, dragged 60 pixels further right and released there, is not
    // a click: masu36 stays unchecked, masu100 keeps the check it opens with, and the focus
    // returns to it.
    const QPoint rightEnd(dialog->masu36->width() - 3, dialog->masu36->height() / 2);
    QTest::mousePress(dialog->masu36, Qt::LeftButton, {}, rightEnd);
    QTest::mouseMove(dialog->masu36, rightEnd + QPoint(60, 0));
    QTest::mouseRelease(dialog->masu36, Qt::LeftButton, {}, rightEnd + QPoint(60, 0));
    QVERIFY(!dialog->masu36->isChecked());
    QVERIFY(dialog->masu100->isChecked());
    QCOMPARE(QApplication::focusWidget(), dialog->masu100);
}

void TestDialogs::typeDialogs_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("count");
    QTest::newRow("addition") << "tasuDlg" << "tasu" << 7;
    QTest::newRow("subtraction") << "hikudlg" << "hiku" << 5;
    QTest::newRow("multiplication") << "kakedlg" << "kake" << 4;
}

void TestDialogs::typeDialogs()
{
    QFETCH(QString, window);
    QFETCH(QString, stem);
    QFETCH(int, count);

    auto w = makeWindow(window);
    // The cast succeeds only if all three dialogs derive from TTypeDlg.
    auto* dialog = qobject_cast<TTypeDlg*>(w.get());
    QVERIFY(dialog);
    QCOMPARE(dialog->typeCount(), count);
    QCOMPARE(dialog->selectedType(), 1);
    // No radio exists past the last type, so the count matches the dialog's actual radios.
    QVERIFY(!control(w.get(), stem + QString::number(count + 1)));
    for (int k = 1; k <= count; ++k) {
        auto* badge = qobject_cast<QLabel*>(control(w.get(), "Image" + QString::number(k)));
        QVERIFY(badge);
        // Each type's badge is a label whose pixmap is 57 by 17, the size of its Image rectangle
        // in controls_data.
        QCOMPARE(badge->pixmap().size(), QSize(57, 17));
        auto* radio = qobject_cast<QRadioButton*>(control(w.get(), stem + QString::number(k)));
        QVERIFY(radio);
        // radio(k) must return the very widget named stem plus k, and clicking it must select type
        // k.
        QCOMPARE(radio, dialog->radio(k));
        radio->click();
        QCOMPARE(dialog->selectedType(), k);
    }
    // One group: checking the last leaves only it checked.
    int checked = 0;
    // A bool adds as 0 or 1, so checked counts the checked radios.
    for (int k = 1; k <= count; ++k)
        checked += dialog->radio(k)->isChecked();
    QCOMPARE(checked, 1);
}

void TestDialogs::generationWindowHasNoBoxes()
{
    TFrandom window;
    const Qt::WindowFlags flags = window.windowFlags();
    // CustomizeWindowHint with only the title hint asks for a title bar without close, menu,
    // minimize or maximize buttons.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                       | Qt::WindowMaximizeButtonHint)));
}

void TestDialogs::usageText()
{
    // The memo shows the 88 lines joined by single newlines, with none after the last.
    const QStringList lines = ThelpDlg::usageLines();
    QCOMPARE(lines.size(), 88);

    ThelpDlg dialog;
    QCOMPARE(dialog.Memo1->toPlainText(), lines.join(u'\n'));
    QVERIFY(dialog.Memo1->isReadOnly());

    // sp is one QChar(0x3000), the indent unit of the text, and bar is 26 copies of QChar(0x2501),
    // the inner width of the boxed table.
    const QString sp(1, QChar(0x3000));
    const QString bar(26, QChar(0x2501));
    const QStringList frame = {
        sp + "┏" + bar + "┓",
        sp + "┃・成績を記録しない－－－－－タイムを記録しません" + sp + sp + "┃",
        sp + "┃" + QString(26, QChar(0x3000)) + "┃",
        sp + "┃・フロッピーに記録をする－－フロッピーに記録をします┃",
        sp + "┃" + QString(14, QChar(0x3000)) + "個人のフロッピーなどに" + sp + "┃",
        sp + "┃" + QString(14, QChar(0x3000)) + "記録をするなど。" + QString(4, QChar(0x3000)) + "┃",
        sp + "┃" + QString(26, QChar(0x3000)) + "┃",
        sp + "┃・成績表を選んで記録する－－下から成績表を選択します┃",
        sp + "┃" + QString(26, QChar(0x3000)) + "┃",
        sp + "┗" + bar + "┛",
    };
    QCOMPARE(lines.mid(6, 10), frame);

    // Lines by number, from 1.
    const auto line = [&lines](int n) { return lines.at(n - 1); };
    // line(n) goes through at(), which asserts for n outside 1 to 88.
    QCOMPARE(line(1), QString("【ポコタンさんの使い方】"));
    QVERIFY(line(2).isEmpty() && line(3).isEmpty());
    QCOMPARE(line(17), sp + sp);
    QCOMPARE(line(18), sp + sp + "成績表がない場合は新しく作る必要があります。");
    QCOMPARE(line(36), sp + "［入力マスの選択］");
    QCOMPARE(line(56), sp + sp + "を押します。");
    QCOMPARE(line(58), QString("Ⅷ．成績の記録"));
    QCOMPARE(line(66), sp + sp + "★★★★★★★★★★ユーザーの方へ★★★★★★★★★★");
    QCOMPARE(line(75), sp + sp);
    QVERIFY(line(76).startsWith(sp + sp) && line(76).contains(u'@'));
    QCOMPARE(line(78), QString(58, u'-'));
    QVERIFY(!line(80).isEmpty() && !line(81).isEmpty());
    for (int n = 82; n <= 87; ++n)
        QVERIFY(line(n).isEmpty());
    QCOMPARE(line(88), QString(" "));
}

void TestDialogs::usageDialogClosesOnEnter()
{
    ThelpDlg dialog;
    // With the memo taking no focus, OK holds the focus when the dialog opens, so Return closes it
    // with mrOk.
    QCOMPARE(dialog.Memo1->focusPolicy(), Qt::NoFocus);
    QWidget* focused = nullptr;
    whenModal([&focused](QWidget* modal) {
        focused = settledFocus();
        // If no widget takes the focus, Return goes to the dialog itself so the showing still ends
        // and the check on focused reports it.
        QTest::keyClick(focused ? focused : modal, Qt::Key_Return);
    });
    QCOMPARE(platform::showModal(&dialog), platform::mrOk);
    QCOMPARE(focused, dialog.OKBtn);
}

void TestDialogs::sheetNameOkFollowsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("okEnabled");
    QTest::newRow("emptied") << "" << false;
    QTest::newRow("one letter") << "a" << true;
    QTest::newRow("one blank") << " " << true;
    // Only an empty box disables OK; a blank or the prompt itself counts as text.
    QTest::newRow("prompt") << Tcreatedlg::prompt << true;
}

void TestDialogs::sheetNameOkFollowsText()
{
    QFETCH(QString, text);
    QFETCH(bool, okEnabled);

    Tcreatedlg dialog;
    QCOMPARE(dialog.Edit1->text(), QString("名前を入力しましょう"));
    QVERIFY(dialog.OKBtn->isEnabled());
    // From the opposite state, so that the change itself is seen.
    dialog.Edit1->setText(okEnabled ? QString() : QString("x"));
    // For an enabled row the box is emptied first, turning OK off; for the empty row it is set to
    // x, turning OK on, so the final setText must flip the state.
    QCOMPARE(dialog.OKBtn->isEnabled(), !okEnabled);
    dialog.Edit1->setText(text);
    QCOMPARE(dialog.OKBtn->isEnabled(), okEnabled);
}

void TestDialogs::firstKeyReplacesPrompt()
{
    Tcreatedlg dialog;
    // Each round runs FormCreate again and shows the dialog anew; typing k must leave exactly k
    // both times, so the first key replaces the prompt instead of being added to it.
    for (int round = 0; round < 2; ++round) {
        dialog.FormCreate();
        whenModal([](QWidget* modal) { nameSheet(modal, "k"); });
        QCOMPARE(platform::showModal(&dialog), platform::mrOk);
        QCOMPARE(dialog.Edit1->text(), QString("k"));
    }
}

void TestDialogs::recordRadios_data()
{
    QTest::addColumn<QString>("clicks");   // radios clicked in turn, by number
    QTest::addColumn<bool>("selected");    // an entry of the list is selected
    QTest::addColumn<bool>("okBefore");    // OK's state before the clicks
    QTest::addColumn<bool>("listOn");
    QTest::addColumn<bool>("hintShown");
    QTest::addColumn<bool>("okAfter");

    // After kiroku2 the list, the new-sheet button and the hint are on, and OK stays on only if it
    // was on and an entry is selected; kiroku0 or kiroku1 turns them off and OK back on, whatever
    // OK was before.
    QTest::newRow("2, no entry") << "2" << false << true << true << true << false;
    QTest::newRow("2, entry, OK on") << "2" << true << true << true << true << true;
    QTest::newRow("2, entry, OK off") << "2" << true << false << true << true << false;
    QTest::newRow("2 then 0") << "20" << false << true << false << false << true;
    QTest::newRow("2 then 1") << "21" << false << true << false << false << true;
    QTest::newRow("1 then 0") << "10" << true << false << false << false << true;
}

void TestDialogs::recordRadios()
{
    QFETCH(QString, clicks);
    QFETCH(bool, selected);
    QFETCH(bool, okBefore);
    QFETCH(bool, listOn);
    QFETCH(bool, hintShown);
    QFETCH(bool, okAfter);

    QTemporaryDir folder;
    RecordDialogs d(folder.path());
    Tkirokudlg& k = d.kirokudlg;
    // A new record dialog starts on kiroku0, with the list, the new-sheet button and the hint off
    // and OK on.
    QVERIFY(k.kiroku0->isChecked());
    QVERIFY(!k.kirokucombo->isEnabled() && !k.newseiseki->isEnabled() && !k.Label7->isVisibleTo(&k));
    QVERIFY(k.OKBtn->isEnabled());

    k.kirokucombo->addItems({"a", "b"});
    // Index -1 leaves no entry selected.
    k.kirokucombo->setCurrentIndex(selected ? 1 : -1);
    k.OKBtn->setEnabled(okBefore);
    QRadioButton* radios[] = {k.kiroku0, k.kiroku1, k.kiroku2};
    // Each character of clicks is a digit indexing radios, so "21" clicks kiroku2 and then
    // kiroku1.
    for (QChar c : clicks)
        radios[c.digitValue()]->click();

    // recording() as a number equals the index of the last radio clicked.
    QCOMPARE(int(k.recording()), clicks.back().digitValue());
    QCOMPARE(k.kirokucombo->isEnabled(), listOn);
    QCOMPARE(k.newseiseki->isEnabled(), listOn);
    QCOMPARE(k.Label7->isVisibleTo(&k), hintShown);
    QCOMPARE(k.OKBtn->isEnabled(), okAfter);
    // The radios never change which entry is selected.
    QCOMPARE(k.kirokucombo->currentIndex(), selected ? 1 : -1);
}

void TestDialogs::preselect_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // preselect selects the first entry when it has a name, and nothing when the first is empty or
    // the list is empty, whatever was selected before.
    QTest::newRow("named first") << QStringList{"a", "b"} << 1 << 0;
    QTest::newRow("named first, none before") << QStringList{"a", "b"} << -1 << 0;
    QTest::newRow("empty first") << QStringList{"", "b"} << 1 << -1;
    QTest::newRow("empty list") << QStringList{} << -1 << -1;
}

void TestDialogs::preselect()
{
    QFETCH(QStringList, entries);
    QFETCH(int, before);
    QFETCH(int, after);

    QTemporaryDir folder;
    RecordDialogs d(folder.path());
    Tkirokudlg& k = d.kirokudlg;
    k.kiroku2->click();
    QVERIFY(!k.OKBtn->isEnabled());
    k.kirokucombo->addItems(entries);
    k.kirokucombo->setCurrentIndex(before);
    k.preselect();
    QCOMPARE(k.kirokucombo->currentIndex(), after);
    QCOMPARE(k.selectedSheet(), after < 0 ? QString() : entries.at(after));
    QVERIFY(!k.OKBtn->isEnabled()); // not recomputed
}

void TestDialogs::listsSheetFolderAtCreation()
{
    QTemporaryDir folder;
    const QString f = folder.path() + "/";
    touch(f + "b.txt");
    touch(f + "a.b.txt");
    touch(f + ".txt");
    touch(f + "c.txt");
    // c.txt is left readable but not writable by its owner, and the expected list leaves it out.
    QFile::setPermissions(f + "c.txt", QFile::ReadOwner | QFile::ReadUser);
    touch(f + "e.dat");
    // A folder named d.txt and a file with another suffix, e.dat, are not listed either.
    QVERIFY(QDir().mkdir(f + "d.txt"));

    RecordDialogs d(folder.path());
    QStringList listed;
    for (int i = 0; i < d.kirokudlg.kirokucombo->count(); ++i)
        listed << d.kirokudlg.kirokucombo->itemText(i);
    // Sorting makes the check independent of listing order; the expected names show that .txt
    // gives an empty entry and a.b.txt keeps its inner dot.
    listed.sort();
    QCOMPARE(listed, (QStringList{"", "a.b", "b"}));
    // Listing the folder selects nothing.
    QCOMPARE(d.kirokudlg.kirokucombo->currentIndex(), -1);

    // A folder that does not exist gives an empty list.
    RecordDialogs missing(f + "missing");
    QCOMPARE(missing.kirokudlg.kirokucombo->count(), 0);
}

void TestDialogs::newSheetIsCreatedAndSelected()
{
    QTemporaryDir folder;
    touch(folder.filePath("aki.txt"));
    RecordDialogs d(folder.path());
    Tkirokudlg& k = d.kirokudlg;
    k.kiroku2->click();
    QVERIFY(!k.OKBtn->isEnabled());
    d.memo1.replaceLine(5, "◆1/1◆30");

    whenModal([](QWidget* modal) { nameSheet(modal, "taro"); });
    // newseisekiClick opens the sheet-name dialog, which the handler answers with taro.
    k.newseisekiClick();

    QFile file(folder.filePath("taro.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on LF leaves an empty last part after the final CR LF, so 203 lines give 204
    // parts.
    QCOMPARE(lines.size(), 204); // 203 lines, each ended by CR LF
    QCOMPARE(lines.at(5), records::marker + records::marker + '\r');
    QCOMPARE(d.memo1.lines().at(5), records::marker + records::marker);

    // The list gains taro next to aki, taro is selected, and OK turns on while kiroku2 stays
    // checked.
    QCOMPARE(k.kirokucombo->count(), 2);
    QCOMPARE(k.selectedSheet(), QString("taro"));
    QVERIFY(k.OKBtn->isEnabled());
    QVERIFY(k.kiroku2->isChecked());
}

void TestDialogs::existingSheetIsRefused()
{
    QTemporaryDir folder;
    touch(folder.filePath("taro.txt"));
    RecordDialogs d(folder.path());
    Tkirokudlg& k = d.kirokudlg;
    k.kiroku2->click();

    QString message;
    whenModal([&message](QWidget* modal) {
        nameSheet(modal, "taro");
        expectBox(&message);
    });
    k.newseisekiClick();

    QCOMPARE(message, QString("同じ名前の成績表があるので作れませんでした"));
    // The existing file keeps its zero size, so it was not overwritten; the list is unchanged and
    // nothing is selected.
    QCOMPARE(QFileInfo(folder.filePath("taro.txt")).size(), 0);
    QCOMPARE(k.kirokucombo->count(), 1);
    QCOMPARE(k.kirokucombo->currentIndex(), -1);
    QVERIFY(!k.OKBtn->isEnabled());
}

void TestDialogs::unplainNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("colon") << "a:b";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
}

void TestDialogs::unplainNamesAreRefused()
{
    QFETCH(QString, name);

    QTemporaryDir folder;
    // A subfolder a exists so that a/b could land inside it; it must stay empty.
    QVERIFY(QDir().mkdir(folder.filePath("a")));
    touch(folder.filePath("b.txt"));
    RecordDialogs d(folder.path());
    Tkirokudlg& k = d.kirokudlg;
    k.kiroku2->click();
    k.kirokucombo->setCurrentIndex(0);
    d.memo1.replaceLine(0, "◆1/1◆30");

    QString message;
    whenModal([&message, name](QWidget* modal) {
        nameSheet(modal, name);
        expectBox(&message);
    });
    k.newseisekiClick();

    QCOMPARE(message, QString("この名前では成績表を作れませんでした"));
    QDir dir(folder.path());
    // Hidden includes dot files, so nothing with a leading dot, such as ..txt, was made either.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), (QStringList{"a", "b.txt"}));
    QVERIFY(QDir(folder.filePath("a")).isEmpty());
    QCOMPARE(d.memo1.lines().at(0), QByteArray("◆1/1◆30"));
    QCOMPARE(k.kirokucombo->count(), 1);
    QCOMPARE(k.kirokucombo->currentIndex(), 0);
    QVERIFY(!k.OKBtn->isEnabled()); // as kiroku2 left it with no entry selected
}

void TestDialogs::failedSaveLeavesListEmpty()
{
    QTemporaryDir folder;
    // The sheet folder does not exist, so writing the new sheet must fail.
    const QString sheets = folder.filePath("missing");
    RecordDialogs d(sheets);
    Tkirokudlg& k = d.kirokudlg;
    k.kiroku2->click();
    k.kirokucombo->addItems({"a", "b"});
    k.kirokucombo->setCurrentIndex(0);
    k.OKBtn->setEnabled(true);

    // Through the button, as the pupil clicks it: the error is shown over
    // the record dialog.
    QString message;
    whenModal([&message](QWidget* modal) {
        nameSheet(modal, "taro");
        expectBox(&message);
    });
    k.newseiseki->click();

    // The error names the full path of the sheet it could not create.
    QCOMPARE(message, QString("ファイル %1/taro.txt を作成できません.").arg(sheets));
    QCOMPARE(k.kirokucombo->count(), 0);
    QCOMPARE(k.kirokucombo->currentIndex(), -1);
    QVERIFY(k.OKBtn->isEnabled());
    QCOMPARE(d.memo1.lines().at(0), records::marker + records::marker);
}

void TestDialogs::readyDialogKeepsFocusedButton()
{
    TjyunbiDlg dialog;
    // How each showing is closed, and the result expected.
    const auto enter = [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    const auto escape = [](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    const auto mouseOnCancel = [&dialog](QWidget*) { QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton); };
    const auto mouseOnOk = [&dialog](QWidget*) { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); };
    // Each showing opens with the focus on the button clicked or focused in the one before: a
    // mouse click on Cancel moves it there, Enter and Escape leave it, and the next three showings
    // open on Cancel until a click on OK moves it back.
    const struct {
        std::function<void(QWidget*)> close;
        QPushButton* focusedAtOpen;
        int result;
    } showings[] = {
        {enter, dialog.OKBtn, platform::mrOk},
        {mouseOnCancel, dialog.OKBtn, platform::mrCancel},
        {enter, dialog.CancelBtn, platform::mrCancel},
        {escape, dialog.CancelBtn, platform::mrCancel},
        {enter, dialog.CancelBtn, platform::mrCancel},
        {mouseOnOk, dialog.CancelBtn, platform::mrOk},
        {enter, dialog.OKBtn, platform::mrOk},
    };
    int round = 0;
    for (const auto& showing : showings) {
        QPushButton* focused = nullptr;
        whenModal([&](QWidget* modal) {
            focused = qobject_cast<QPushButton*>(settledFocus());
            // Without a focused button the showing is closed anyway, so showModal returns and the
            // check below fails rather than hanging.
            if (focused)
                showing.close(modal);
            else
                modal->close();
        });
        const int result = platform::showModal(&dialog);
        QVERIFY2(focused == showing.focusedAtOpen, qPrintable(QString("showing %1").arg(round)));
        QCOMPARE(result, showing.result);
        ++round;
    }
}

void TestDialogs::staleActivationKeepsFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"kirokudlg", "kigoudlg", "tasuDlg", "masudlg", "jyunbiDlg"})
        QTest::newRow(name) << name;
}

// A window manager's Alt+F4 closes the dialog like its close box, but the end
// of the key's keyboard grab can tell the program that the dialog has the
// focus after the program has hidden it. The dialog still opens on OK.
void TestDialogs::staleActivationKeepsFocusedButton()
{
    QFETCH(QString, window);
    auto w = makeWindow(window);
    auto* dialog = qobject_cast<QDialog*>(w.get());
    auto* ok = w->findChild<QPushButton*>("OKBtn");
    QVERIFY(dialog && ok);

    for (int round = 0; round < 2; ++round) {
        QWidget* focused = nullptr;
        whenModal([&](QWidget* modal) {
            focused = settledFocus();
            // close() acts like the close box, so showModal returns mrCancel.
            modal->close();
        });
        QCOMPARE(platform::showModal(dialog), platform::mrCancel);
        QCOMPARE(focused, ok);
        QApplication::setActiveWindow(dialog); // the late news of the focus
        // The late activation must not show the hidden dialog again, and the next round checks
        // that OK still takes the focus.
        QVERIFY(!dialog->isVisible());
    }
}

// The size dialog opens on 100 cells whatever was chosen before, and the
// arrow keys go on from there: after a run on 25 cells, five Up presses
// choose 25 cells again.
void TestDialogs::sizeDialogReopensOnItsCheckedRadio()
{
    Tmasudlg dialog;
    const auto press = [](QList<Qt::Key> keys) {
        for (Qt::Key key : keys)
            QTest::keyClick(QApplication::focusWidget(), key);
    };
    const QList<Qt::Key> ups(5, Qt::Key_Up);
    // The first round reaches the radios with two Tabs from OK; the second presses none, because
    // checkMasu100 moved the dialog's focus to masu100. Five Ups then go 81, 64, 49, 36, 25, and
    // Return accepts, so sizeNumber is 0 both times.
    for (const QList<Qt::Key>& toRadios : {QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Tab}, QList<Qt::Key>{}}) {
        dialog.checkMasu100();
        whenModal([&](QWidget*) {
            settledFocus();
            press(toRadios + ups);
            press({Qt::Key_Return});
        });
        QCOMPARE(platform::showModal(&dialog), platform::mrOk);
        QCOMPARE(dialog.sizeNumber(), 0);
    }
}

void TestDialogs::sizeSignalOnlyOnChange()
{
    Tmasudlg dialog;
    QSignalSpy spy(&dialog, &Tmasudlg::sizeClicked);
    // A new dialog starts on 100 cells, number 5.
    QCOMPARE(dialog.sizeNumber(), 5);

    dialog.checkMasu100();
    // Checking the radio that is already checked emits nothing.
    QCOMPARE(spy.count(), 0);

    dialog.masu36->click();
    dialog.masu36->click();
    // Two clicks on masu36 emit once, with its number 1.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(dialog.sizeNumber(), 1);

    dialog.checkMasu100();
    // checkMasu100 from code does emit when it changes the choice, here back to 5.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 5);
    QVERIFY(!dialog.masu36->isChecked());
}

HM_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
