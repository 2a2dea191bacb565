#pragma once
// The operation dialog `kigoudlg`: addition, subtraction or multiplication.

#include "problems/operations.h"

#include <QDialog>

class QFrame;
class QPushButton;
class QRadioButton;

class Tkigoudlg : public QDialog {
    Q_OBJECT
public:
    explicit Tkigoudlg(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QRadioButton* tasu = nullptr;   // たし算（７タイプ）, white on blue; checked at start
    QRadioButton* hiku = nullptr;   // ひき算（５タイプ）, white on green
    QRadioButton* kake = nullptr;   // かけ算（４タイプ）, white on red
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The checked operation, the radios tested in the order tasu, hiku, kake.
    problems::Operation selectedOperation() const;
};
