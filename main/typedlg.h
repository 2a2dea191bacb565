#pragma once
// The type dialogs `tasuDlg`, `hikudlg` and `kakedlg`: one problem type of
// the chosen operation. All three follow one layout rule over the radio k.

#include "problems/operations.h"

#include <QDialog>
#include <QList>

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class TTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTypeDlg(problems::Operation operation, QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;              // heading on the operation's colour
    QList<QLabel*> Image;                  // level badges Image1..ImageK, Image[k - 1]
    QList<QRadioButton*> radios;           // tasu1.., hiku1.., kake1.., radios[k - 1]
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Number of types, K.
    int typeCount() const { return int(radios.size()); }
    // The checked type k, from 1, the radios tested in the order 1 to K.
    int selectedType() const;
    // Radio k, from 1.
    QRadioButton* radio(int k) const { return radios.at(k - 1); }
};

class TtasuDlg : public TTypeDlg {
    Q_OBJECT
public:
    explicit TtasuDlg(QWidget* parent = nullptr) : TTypeDlg(problems::Operation::add, parent) {}
};

class Thikudlg : public TTypeDlg {
    Q_OBJECT
public:
    explicit Thikudlg(QWidget* parent = nullptr) : TTypeDlg(problems::Operation::subtract, parent) {}
};

class Tkakedlg : public TTypeDlg {
    Q_OBJECT
public:
    explicit Tkakedlg(QWidget* parent = nullptr) : TTypeDlg(problems::Operation::multiply, parent) {}
};
