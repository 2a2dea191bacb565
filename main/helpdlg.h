#pragma once
// The usage dialog `helpDlg`: how to use the drill, in a read-only text.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

class ThelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit ThelpDlg(QWidget* parent = nullptr);

    // The usage text, one entry a line.
    static QStringList usageLines();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* OKBtn = nullptr;    // とじる
};
