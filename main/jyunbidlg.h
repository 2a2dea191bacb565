#pragma once
// The ready dialog `jyunbiDlg`: "準備はいいですか？" before the clock starts.

#include <QDialog>

class QLabel;
class QPushButton;

class TjyunbiDlg : public QDialog {
    Q_OBJECT
public:
    explicit TjyunbiDlg(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;       // 準備はいいですか？
    QLabel* Label2 = nullptr;       // じゅん
    QLabel* Label3 = nullptr;       // び
    QPushButton* OKBtn = nullptr;   // １００マス計算スタート
    QPushButton* CancelBtn = nullptr; // やっぱりやめる
};
