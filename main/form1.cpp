/*
 * Builds the main window of the drill and wires its controls to the handlers declared in form1.h.
 * The client area is 992×654 pixels: a grid of answer cells with header labels along the top and
 * left, and on the right a panel of time labels over an on-screen keypad; above it sits a menu.
 * The constructor's order matters. Pictures are registered before anything loads them, and the
 * sound files open while the controls are built and are taken only afterwards. FormCreate runs
 * before the dialogs are made. Every cell, key and menu item reaches its handler through a lambda,
 * and each click runs inside guarded().
 */
#include "main/form1.h"

#include "layouts/pictures.h"
#include "main/aboutbox.h"
#include "main/createdlg.h"
#include "main/frandom.h"
#include "main/helpdlg.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/typedlg.h"
#include "platform/blinklabel.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/jpeg.h"
#include "platform/lightlabel.h"
#include "platform/look.h"
#include "platform/mediaplayer.h"
#include "platform/messages.h"
#include "platform/rtl.h"
#include "platform/sanumedit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

using namespace platform;

namespace {

const QString gothic = QStringLiteral("ＭＳ ゴシック");
const QString pgothic = QStringLiteral("ＭＳ Ｐゴシック");

// Pads the cell number to three digits: n = 7 gives "E007" and n = 100 gives "E100". This matches
// the E001 .. E100 names in the header.
QString cellName(int n)
{
    return QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Labels made here never take the focus, so neither Tab nor a click ever leaves the keyboard on a
// label instead of a cell.
QLabel* makeLabel(QWidget* parent, const char* name, QRect geometry, const QString& caption,
                  const QFont& font, Qt::Alignment alignment)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

} // namespace

// CustomizeWindowHint with only a title, a system menu and a close box gives a window that has no
// minimize or maximize button.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                      | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                      | Qt::MSWindowsFixedSizeDialogHint)
{
    // This call comes first because the window icon and the completion picture below are loaded
    // from ":/layouts/" paths.
    layouts::registerPictures();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("１００マス計算≪Ver　1.00≫"));
    setWindowIcon(QIcon(QStringLiteral(":/layouts/icon.png")));
    setFont(platform::font(pgothic, 12));
    setFocusPolicy(Qt::NoFocus);

    // The sound files open on a worker thread while the controls are built.
    SoundFiles soundFiles({QStringLiteral("bad.wav"), QStringLiteral("good.wav"), QStringLiteral("End.mid")});

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(992, 654);
    setBackground(client, clGreen);
    setCentralWidget(client);

    createGrid(client);
    createPanel(client);
    createMenu();

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->OnTimer = [this]() { Timer1Timer(); };

    // The indices follow the order in which the file names were given above: 0 is bad.wav, 1 is
    // good.wav, 2 is End.mid.
    std::vector<Sound> sounds = soundFiles.take();
    badMP = new TMediaPlayer(std::move(sounds[0]), this);
    goodMP = new TMediaPlayer(std::move(sounds[1]), this);
    endMP = new TMediaPlayer(std::move(sounds[2]), this);
    badMP->setObjectName(QStringLiteral("badMP"));
    goodMP->setObjectName(QStringLiteral("goodMP"));
    endMP->setObjectName(QStringLiteral("endMP"));

    // The size is fixed only after the menu bar and the central widget exist, so it covers the
    // menu bar plus the 992×654 client area.
    setFixedSize(sizeHint());
    // FormCreate makes the sheet folder, when it can, before the record dialog that is handed that
    // folder is built.
    FormCreate();
    createDialogs();
}

TForm1::~TForm1()
{
    // The cells' hooks call back into this window; none must run while the
    // window is being taken apart.
    for (int n = 1; n <= cellCount; ++n) {
        E[n]->OnEnter = nullptr;
        E[n]->OnExit = nullptr;
    }
}

void TForm1::createGrid(QWidget* client)
{
    // The completion picture first: it lies beneath the cells.
    Image1 = makeLabel(client, "Image1", QRect(216, 264, 329, 217), QString(), platform::font(pgothic, 12),
                       Qt::AlignCenter);
    Image1->setScaledContents(true);
    // loadJpeg reports a missing or unreadable file by throwing, and the catch below swallows it.
    try {
        Image1->setPixmap(QPixmap::fromImage(loadJpeg(QStringLiteral(":/layouts/complete.jpg"))));
    } catch (const Exception&) {
        // A missing picture leaves the place empty.
    }
    Image1->hide();

    const QFont headerFont = platform::font(gothic, 40);
    // Headers sit on a 56-pixel pitch with 49-pixel squares, leaving 7-pixel gaps. For k = 3 the
    // step is 112, so lue[3] lies at x = 216 and lyoko[3] at y = 208.
    for (int k = 1; k <= side; ++k) {
        const int step = 56 * (k - 1);
        lue[k] = makeLabel(client, "", QRect(104 + step, 40, 49, 49), QString(), headerFont,
                           Qt::AlignCenter);
        lue[k]->setObjectName(QStringLiteral("lue%1").arg(k));
        lyoko[k] = makeLabel(client, "", QRect(48, 96 + step, 49, 49), QString(), headerFont,
                             Qt::AlignCenter);
        lyoko[k]->setObjectName(QStringLiteral("lyoko%1").arg(k));
        for (QLabel* header : {lue[k], lyoko[k]}) {
            setBackground(header, clBlack);
            setTextColour(header, clYellow);
        }
    }

    // The sign fills the corner square where the row of top headers meets the column of left
    // headers.
    kigoulabel = makeLabel(client, "kigoulabel", QRect(48, 40, 49, 49), QString(), platform::font(gothic, 48),
                           Qt::AlignCenter);
    setBackground(kigoulabel, bgr(4210752));
    setTextColour(kigoulabel, clWhite);

    uelabel = makeLabel(client, "uelabel", QRect(192, 8, 329, 25), QString(), platform::font(gothic, 24),
                        Qt::AlignCenter);
    yokolabel = makeLabel(client, "yokolabel", QRect(16, 176, 25, 329), QString(), platform::font(gothic, 24),
                          Qt::AlignCenter);
    // This caption is only 25 pixels wide and 329 tall, so wrapping lets its text run down the
    // left edge.
    yokolabel->setWordWrap(true);
    for (QLabel* caption : {uelabel, yokolabel}) {
        setBackground(caption, clWhite);
        setTextColour(caption, QApplication::palette().color(QPalette::WindowText));
    }

    const QFont cellFont = platform::font(gothic, 27);
    for (int n = 1; n <= cellCount; ++n) {
        auto* cell = new TSaNumEdit(client);
        cell->setObjectName(cellName(n));
        // Cells use the same 56-pixel pitch as the headers. Column 10 and row 10 give x = 608 and
        // y = 600, so the last cell ends at 649, inside the 654-pixel client height.
        cell->setGeometry(104 + 56 * (grid::columnOf(n) - 1), 96 + 56 * (grid::rowOf(n) - 1), 49, 49);
        cell->setFont(cellFont);
        cell->setAlignment(Qt::AlignCenter);
        cell->setDisabledColor(clRed);
        cell->setColor(clWindow());
        cell->setIntegerLength(n == 1 ? 3 : 9);
        E[n] = cell;
        bindCell(n);
        // The tab chain follows the cell numbers, E001 through E100.
        if (n > 1)
            QWidget::setTabOrder(E[n - 1], cell);
    }
}

// Each lambda captures n by value, so all four hooks of a cell pass that cell's own number to the
// shared handlers.
void TForm1::bindCell(int n)
{
    TSaNumEdit* cell = E[n];
    cell->OnEnter = [this, n]() { EEnter(n); };
    cell->OnExit = [this, n]() { EExit(n); };
    cell->OnKeyDown = [this, n](int& key, Qt::KeyboardModifiers shift) { EKeyDown(n, key, shift); };
    cell->OnKeyPress = [this, n](char& key) { EKeyPress(n, key); };
}

void TForm1::createPanel(QWidget* client)
{
    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The panel starts at x = 680, to the right of the grid, whose cells end at x = 657.
    Panel1->setGeometry(680, 8, 305, 641);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    setBackground(Panel1, clGreen);

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    Label1 = makeLabel(Panel1, "Label1", QRect(8, 8, 289, 25), QStringLiteral("今回のタイム"),
                       platform::font(gothic, 19, true), Qt::AlignLeft | Qt::AlignVCenter);
    setBackground(Label1, clYellow);

    // Each entry pairs the member to fill with the name, place and caption of its label, so both
    // blink labels share one setup loop.
    const std::pair<TBlinkLabel**, std::tuple<const char*, QRect, const char*>> running[] = {
        {&hunlabel1, {"hunlabel1", QRect(8, 32, 153, 81), "0分"}},
        {&byoulabel1, {"byoulabel1", QRect(160, 32, 137, 81), "0秒"}},
    };
    for (const auto& [field, look] : running) {
        const auto& [name, geometry, caption] = look;
        auto* label = new TBlinkLabel(Panel1);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(geometry);
        label->setText(QString::fromUtf8(caption));
        label->setFont(platform::font(gothic, 64, true));
        label->setAlignment(right);
        label->setShadowColor(clRed);
        setBackground(label, clYellow);
        *field = label;
    }

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(8, 120, 289, 241);
    setBackground(Panel2, bgr(46336));

    const QColor lightGreen = bgr(9830293);
    const QColor darkGreen = bgr(24576);
    struct TimeLabel {
        QLabel** field;
        const char* name;
        QRect geometry;
        const char* caption;
        QFont font;
        Qt::Alignment alignment;
        QColor background;
        QColor text;
    };
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    const TimeLabel labels[] = {
        {&Label2, "Label2", {8, 8, 273, 25}, "あなたの前回のタイム", platform::font(gothic, 19),
         Qt::AlignLeft | Qt::AlignVCenter, lightGreen, windowText},
        {&maedatelabel, "maedatelabel", {8, 32, 273, 25}, "", platform::font(gothic, 24),
         Qt::AlignLeft | Qt::AlignTop, lightGreen, windowText},
        {&maehunlabel, "maehunlabel", {8, 56, 185, 49}, "0分", platform::font(gothic, 37), right, lightGreen,
         windowText},
        {&maebyoulabel, "maebyoulabel", {192, 56, 89, 49}, "0秒", platform::font(gothic, 37), right,
         lightGreen, windowText},
        {&Label6, "Label6", {8, 120, 273, 33}, "あなたのベストタイム", platform::font(pgothic, 27),
         Qt::AlignLeft | Qt::AlignVCenter, darkGreen, clWhite},
        {&bestdatelabel, "bestdatelabel", {8, 152, 273, 33}, "", platform::font(pgothic, 27),
         Qt::AlignLeft | Qt::AlignVCenter, darkGreen, clWhite},
        {&besthunlabel, "besthunlabel", {8, 184, 161, 49}, "0分", platform::font(pgothic, 48), right,
         darkGreen, clWhite},
        {&bestbyoulabel, "bestbyoulabel", {168, 184, 113, 49}, "0秒", platform::font(pgothic, 48), right,
         darkGreen, clWhite},
    };
    // Each label is stored through its field pointer, so the members are set in the order of the
    // table.
    for (const TimeLabel& l : labels) {
        *l.field = makeLabel(Panel2, l.name, l.geometry, QString::fromUtf8(l.caption), l.font,
                             l.alignment);
        setBackground(*l.field, l.background);
        setTextColour(*l.field, l.text);
    }

    // The on-screen keypad, laid out like a numeric keypad.
    auto makeKey = [this](const QString& name, const QString& caption, QRect geometry, int height) {
        auto* key = new TLightLabel(Panel1);
        key->setObjectName(name);
        key->setText(caption);
        key->setGeometry(geometry);
        key->setFont(platform::font(pgothic, height));
        key->setAlignment(Qt::AlignCenter);
        key->setCursor(Qt::PointingHandCursor);
        key->setClickColor(clRed);
        setBackground(key, clBtnFace());
        setTextColour(key, clBlack);
        return key;
    };
    // For d = 7, row = 2 - 6/3 = 0 and column = 0, giving (16, 376). For d = 5, row 1 and column 1
    // give (80, 440). For d = 3, row 2 and column 2 give (144, 504). For d = 0, row 3 and column 0
    // give (16, 568).
    for (int d = 0; d <= 9; ++d) {
        // 7 8 9 on top, 0 alone at the bottom left.
        const int row = d == 0 ? 3 : 2 - (d - 1) / 3;
        const int column = d == 0 ? 0 : (d - 1) % 3;
        btn[d] = makeKey(QStringLiteral("btn%1").arg(d), QString::number(d),
                         QRect(16 + 64 * column, 376 + 64 * row, 57, 57), 37);
        connect(btn[d], &TLightLabel::clicked, this, [this, d]() { guarded([&] { btnDigitClick(d); }); });
    }
    // The erase key fills the rest of the bottom row beside 0, from x = 80 to 201. OK is one tall
    // key at x = 208 whose 249-pixel height spans all four rows, from y = 376 to 625.
    btnkesu = makeKey(QStringLiteral("btnkesu"), QStringLiteral("１文字けす"), QRect(80, 568, 121, 57), 24);
    connect(btnkesu, &TLightLabel::clicked, this, [this]() { guarded([&] { btnkesuClick(); }); });
    btnOK = makeKey(QStringLiteral("btnOK"), QStringLiteral("ＯＫ"), QRect(208, 376, 81, 249), 37);
    connect(btnOK, &TLightLabel::clicked, this, [this]() { guarded([&] { btnOKClick(); }); });
}

void TForm1::createMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setFocusPolicy(Qt::NoFocus);

    struct Item {
        QMenu* menu;
        QAction** field;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        void (TForm1::*handler)();
    };
    N1 = bar->addMenu(QStringLiteral("１００マス計算"));
    N1->setObjectName(QStringLiteral("N1"));
    N5 = bar->addMenu(QStringLiteral("その他"));
    N5->setObjectName(QStringLiteral("N5"));
    QAction* separator3 = nullptr;
    QAction* separator6 = nullptr;
    // Separators also get a field to store into, here a local one, so a single loop can handle
    // every item. They keep the names N3 and N6.
    const Item items[] = {
        {N1, &N2, "N2", "はじめる(&S)", QKeySequence(Qt::Key_F5), &TForm1::N2Click},
        {N1, &N7, "N7", "リセット(&R)", QKeySequence(Qt::Key_F7), &TForm1::N7Click},
        {N1, &separator3, "N3", nullptr, {}, nullptr},
        {N1, &N4, "N4", "おわる(&C)", QKeySequence(Qt::Key_F10), &TForm1::N4Click},
        {N5, &Tutorial1, "Tutorial1", "使い方(&H)", QKeySequence(Qt::Key_F1), &TForm1::Tutorial1Click},
        {N5, &About1, "About1", "バージョン情報(&A)", QKeySequence(Qt::CTRL | Qt::Key_A),
         &TForm1::About1Click},
        {N5, &separator6, "N6", nullptr, {}, nullptr},
        {N5, &Mirovan1, "Mirovan1", "MirovanのHPへ(&B)", QKeySequence(Qt::CTRL | Qt::Key_B),
         &TForm1::Mirovan1Click},
    };
    QList<QKeySequence> shortcuts;
    for (const Item& item : items) {
        QAction* action = item.caption ? item.menu->addAction(QString::fromUtf8(item.caption))
                                       : item.menu->addSeparator();
        action->setObjectName(QLatin1String(item.name));
        *item.field = action;
        // A separator has no caption, so it gets no shortcut and no handler; its null handler is
        // never connected.
        if (!item.caption)
            continue;
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action); // shortcuts act while the menu is closed
        shortcuts << item.shortcut;
        connect(action, &QAction::triggered, this,
                [this, handler = item.handler]() { guarded([&] { (this->*handler)(); }); });
    }
    // The cells are given the shortcut list only after the whole list has been collected, which is
    // why this second loop is needed.
    for (int n = 1; n <= cellCount; ++n)
        E[n]->setReservedShortcuts(shortcuts);
}

void TForm1::FormCreate()
{
    // The folder is made only when the program's folder was found. A failure to make it is ignored
    // here.
    const QString folder = sheetFolder();
    if (!folder.isEmpty() && !rtl::DirectoryExists(folder))
        rtl::CreateDir(folder); // a folder that cannot be made is not reported
    hideGrid();
    disableCells();
}

void TForm1::createDialogs()
{
    // Created once each, in this order, hidden, and owned by this window.
    dlg.kirokudlg = new Tkirokudlg(memo1, nullptr, sheetFolder(), this);
    dlg.createdlg = new Tcreatedlg(this);
    dlg.kirokudlg->setCreatedlg(dlg.createdlg);
    dlg.kigoudlg = new Tkigoudlg(this);
    dlg.tasuDlg = new TtasuDlg(this);
    dlg.hikudlg = new Thikudlg(this);
    dlg.kakedlg = new Tkakedlg(this);
    dlg.masudlg = new Tmasudlg(this);
    dlg.jyunbiDlg = new TjyunbiDlg(this);
    // A generation window takes its place in the order but is never shown:
    // each generation makes its own (typeStep).
    new TFrandom(this);
    dlg.AboutBox = new TAboutBox(this);
    dlg.helpDlg = new ThelpDlg(this);

    // A size picked in the size dialog arrives as its size number and goes to masuClick, guarded
    // like the other handlers.
    connect(dlg.masudlg, &Tmasudlg::sizeClicked, this,
            [this](int sizeNumber) { guarded([&] { masuClick(sizeNumber); }); });
}

QString TForm1::sheetFolder() const
{
    const QString programFolder = rtl::ProgramFolder();
    // No separator is added between the program folder and "date", so the result is that folder's
    // path with "date" appended.
    return programFolder.isEmpty() ? QString() : programFolder + QStringLiteral("date");
}

QString TForm1::floppyName()
{
    // The floppy file name is fixed and does not depend on any setting.
    return QStringLiteral("a:\\100dozi.txt");
}

void TForm1::N4Click()
{
    close();
}

void TForm1::About1Click()
{
    showModal(dlg.AboutBox);
}

void TForm1::Tutorial1Click()
{
    showModal(dlg.helpDlg);
}

void TForm1::Mirovan1Click()
{
    openHomePage(HomePageAddress);
}

bool TForm1::event(QEvent* e)
{
    // The base class handles the event first, so focusWidget() below already reflects the
    // activation. Its result is returned unchanged.
    const bool handled = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate) {
        // A window that becomes active with no control holding the focus
        // gives it to its first open cell.
        QWidget* focus = focusWidget();
        if (!focus || focus == this) {
            // The lowest-numbered cell that is both enabled and visible gets the focus. Cells that
            // are hidden or locked are skipped.
            for (int n = 1; n <= cellCount; ++n) {
                if (E[n]->Enabled() && E[n]->Visible()) {
                    guarded([&] { E[n]->SetFocus(); });
                    break;
                }
            }
        }
    }
    return handled;
}
