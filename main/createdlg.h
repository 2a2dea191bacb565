#pragma once
// The sheet-name dialog `createdlg`: asks for the name of a new grade sheet.

#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;

class Tcreatedlg : public QDialog {
    Q_OBJECT
public:
    // The text the name box holds whenever the dialog opens.
    static const QString prompt;

    explicit Tcreatedlg(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit1 = nullptr;     // the sheet name; selects all of it on taking the focus
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Puts the prompt into the name box.
    void FormCreate();
    // OK is enabled exactly when the name box is not empty.
    void Edit1Change();
};
