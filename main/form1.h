#pragma once
// The main window `Form1`: the answer grid with its header labels, the
// operator sign and axis captions, the time labels, the on-screen keypad,
// the three sound players, the record buffer, the completion picture, the
// run clock and the menu. Its handlers are defined in the folder of the part
// of the program they belong to: the run flow here in main/, the answer
// cells' handlers in grid/, the keypad's in keypad/.

#include "grid/cellrules.h"
#include "main/records.h"
#include "platform/timer.h"
#include "problems/clock.h"
#include "problems/operations.h"
#include "problems/tables.h"

#include <QMainWindow>

#include <array>
#include <cstdint>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class TBlinkLabel;
class TLightLabel;
class TMediaPlayer;
class TSaNumEdit;
class Tkirokudlg;
class Tcreatedlg;
class Tkigoudlg;
class TTypeDlg;
class Tmasudlg;
class TjyunbiDlg;
class TAboutBox;
class ThelpDlg;

// The dialogs the main window opens; created by it once it is built, living
// as long.
struct Dialogs {
    Tkirokudlg* kirokudlg = nullptr;
    Tcreatedlg* createdlg = nullptr;
    Tkigoudlg* kigoudlg = nullptr;
    TTypeDlg* tasuDlg = nullptr;
    TTypeDlg* hikudlg = nullptr;
    TTypeDlg* kakedlg = nullptr;
    Tmasudlg* masudlg = nullptr;
    TjyunbiDlg* jyunbiDlg = nullptr;
    TAboutBox* AboutBox = nullptr;
    ThelpDlg* helpDlg = nullptr;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Number of cells on a side of the full grid, and of cells in it.
    static constexpr int side = grid::side;
    static constexpr int cellCount = grid::cellCount;

    // Creates every control, opens the sound players ("bad.wav", "good.wav",
    // "End.mid" from the working folder), runs FormCreate and then creates
    // the dialogs. Throws platform::EMediaError when a sound cannot be
    // opened; then no dialog has been created.
    // The window is whole however it is made (by App, a test or another
    // program): it registers the pictures it and its dialogs show. What is
    // the process's and not the window's is left to main() and App: the
    // application's name, and the file-size signal ignored, so that a record
    // file that runs past the limit fails to be written instead of ending
    // the program.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    const Dialogs& dialogs() const { return dlg; }

    // ---- Controls (each carries its name as objectName) ----
    std::array<TSaNumEdit*, cellCount + 1> E{};    // E[1] .. E[100]
    std::array<QLabel*, side + 1> lue{};            // top numbers, columns 1..10
    std::array<QLabel*, side + 1> lyoko{};          // left numbers, rows 1..10
    QLabel* kigoulabel = nullptr;                   // operator sign
    QLabel* uelabel = nullptr;                      // axis caption over the top numbers
    QLabel* yokolabel = nullptr;                    // axis caption beside the left numbers
    QLabel* Image1 = nullptr;                       // completion picture

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    TBlinkLabel* hunlabel1 = nullptr;
    TBlinkLabel* byoulabel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* maedatelabel = nullptr;
    QLabel* maehunlabel = nullptr;
    QLabel* maebyoulabel = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* bestdatelabel = nullptr;
    QLabel* besthunlabel = nullptr;
    QLabel* bestbyoulabel = nullptr;

    std::array<TLightLabel*, 10> btn{};             // digit keys btn0 .. btn9
    TLightLabel* btnkesu = nullptr;
    TLightLabel* btnOK = nullptr;

    TMediaPlayer* badMP = nullptr;
    TMediaPlayer* goodMP = nullptr;
    TMediaPlayer* endMP = nullptr;
    TTimer* Timer1 = nullptr;

    QMenu* N1 = nullptr;
    QAction* N2 = nullptr;        // はじめる(&S)  F5
    QAction* N7 = nullptr;        // リセット(&R)  F7
    QAction* N4 = nullptr;        // おわる(&C)    F10
    QMenu* N5 = nullptr;
    QAction* Tutorial1 = nullptr; // 使い方(&H)     F1
    QAction* About1 = nullptr;    // バージョン情報(&A) Ctrl+A
    QAction* Mirovan1 = nullptr;  // MirovanのHPへ(&B) Ctrl+B

    // The home page that Mirovan1 opens.
    QString HomePageAddress = QStringLiteral("https://www.example.com/mirovan/");

    // ---- Start-up and menu (main/) ----
    void FormCreate();
    void N2Click();            // Start
    void N7Click();            // Reset
    void N4Click();            // Quit
    void About1Click();
    void Tutorial1Click();
    void Mirovan1Click();

    // ---- Run flow (main/) ----
    void kigoubtnClick();          // operation step
    void tasubtnClick();           // type steps
    void hikubtnClick();
    void kakebtnClick();
    void generatorClick(int typeNumber); // btasu1Click .. bkake4Click
    void masubtnClick();           // size step
    void masuClick(int sizeNumber);    // size previews masu25Click .. masu100Click
    void jyunbibtnClick();         // ready step
    void Timer1Timer();            // run clock
    void goalbtnClick();           // completion step

    // The folder of grade sheets, "date" beside the program; none (empty)
    // when the program's folder cannot be found.
    QString sheetFolder() const;
    // The floppy record file "a:\100dozi.txt" as the program names it.
    static QString floppyName();
    // The checked radios of the setup dialogs, read after they have closed.
    int typeNumber() const;
    int sizeNumber() const;

    // ---- Answer cells (grid/) ----
    void EEnter(int n);                  // E001Enter .. E100Enter: cross highlight
    void EExit(int n);                   // E001Exit .. E100Exit: leave check
    void EKeyDown(int n, int& key, Qt::KeyboardModifiers shift); // arrow moves
    void EKeyPress(int n, char& key);    // E001KeyPress .. E100KeyPress: Enter
    // The judgement of an answer accepted by Enter or the OK key: a wrong or
    // empty answer is wiped with "bad.wav"; a right one locks the cell and
    // moves on to the next open cell, or completes the run.
    void judgeActiveCell(int n);

    // ---- On-screen keypad (keypad/) ----
    void btnDigitClick(int digit);       // btn0Click .. btn9Click
    void btnkesuClick();
    void btnOKClick();
    // The answer cell that holds the keyboard focus; 0 when none does.
    int activeCell() const;

private:
    // The tests read and set the run state through this.
    friend struct TForm1RunState;

    // ---- Run state ----
    records::RecordBuffer memo1;                   // the record file in use
    problems::Tables problem;
    std::array<std::int32_t, 11>& uekazu = problem.uekazu;
    std::array<std::int32_t, 11>& yokokazu = problem.yokokazu;
    std::array<std::int32_t, 101>& kotae = problem.kotae;
    std::int32_t keika = 0;     // elapsed seconds of the run
    std::int32_t hun = 0;       // its minutes
    std::int32_t byou = 0;      // its seconds part
    std::int32_t maetime = 0;   // previous time of the drill
    std::int32_t besttime = 0;  // best time of the drill; 0: none yet
    QString seisekiname;        // grade sheet chosen in the record dialog
    records::Records kirokudata;

    // The clock the generators reseed from; the system's when none is set.
    problems::Clock* generationClock = nullptr;

    void createDialogs();
    void createGrid(QWidget* client);
    void createPanel(QWidget* client);
    void createMenu();
    void bindCell(int n);
    void clickN2();
    void typeStep(problems::Operation operation);
    TTypeDlg* typeDialog(problems::Operation operation) const;
    void showTimes(QLabel* minutes, QLabel* seconds, std::int32_t time);
    void hideGrid();
    void disableCells();
    void emptyCells();
    void emptyHeaderCaptions();
    void resetTimes();
    void screenReset();            // the reset of Reset and the ready step's Cancel
    void startScreenReset();       // the reset of Start
    void saveRecordFile();

    Dialogs dlg;

protected:
    bool event(QEvent* e) override;
};
