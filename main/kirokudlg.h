#pragma once
// The record dialog `kirokudlg`: whether and where the result of a run is
// recorded, with the list of grade sheets of the sheet folder and the
// creation of a new grade sheet.

#include <QDialog>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class Tcreatedlg;

namespace records {
class RecordBuffer;
}

class Tkirokudlg : public QDialog {
    Q_OBJECT
public:
    // The message shown when a new grade sheet gets a name that is not a
    // plain file name.
    static const QString refusedNameText;
    // The message shown when a grade sheet of the name exists already.
    static const QString existingNameText;

    // `memo1` is the record buffer a new grade sheet is created through,
    // `createdlg` the dialog that asks for its name (it may be given later
    // with setCreatedlg) and `sheetFolder` the folder of the grade sheets
    // (empty when there is none: no sheet is listed, and none can be made).
    // Lists the grade sheets (FormCreate).
    Tkirokudlg(records::RecordBuffer& memo1, Tcreatedlg* createdlg, const QString& sheetFolder,
               QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QRadioButton* kiroku0 = nullptr;   // 成績を記録しない
    QRadioButton* kiroku1 = nullptr;   // フロッピーに記録をする
    QRadioButton* kiroku2 = nullptr;   // 下の成績表から選んで記録する
    QComboBox* kirokucombo = nullptr;  // grade sheets; no entry selected is index -1
    QPushButton* newseiseki = nullptr;
    QLabel* Label1 = nullptr;          // reading labels above the radio captions
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;          // ここをおす！↓

    // The sheet-name dialog, when it is created after this one.
    void setCreatedlg(Tcreatedlg* dialog) { createdlg = dialog; }

    // Fills the list with the grade sheets of the sheet folder.
    void FormCreate();
    // Run when their radio becomes checked.
    void kiroku0Click();
    void kiroku1Click();
    void kiroku2Click();
    // Creates a new grade sheet named in `createdlg` and selects it. Throws
    // the record file's errors when the sheet cannot be saved.
    void newseisekiClick();

    // Start's preselection: the first entry when its text is not empty,
    // otherwise no entry.
    void preselect();
    // Where a run's result is recorded, by the checked radio.
    enum class Recording { none, floppy, sheet };
    Recording recording() const;
    // The text of the selected entry; empty when no entry is selected.
    QString selectedSheet() const;

private:
    void listSheets();

    records::RecordBuffer& memo1;
    Tcreatedlg* createdlg;
    QString sheetFolder;
};
