#pragma once
// The size dialog `masudlg`: 25, 36, 49, 64, 81 or 100 cells.

#include <QDialog>
#include <QList>

class QFrame;
class QPushButton;
class QRadioButton;

class Tmasudlg : public QDialog {
    Q_OBJECT
public:
    explicit Tmasudlg(QWidget* parent = nullptr);

    QFrame* Bevel1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QRadioButton* masu25 = nullptr;
    QRadioButton* masu36 = nullptr;
    QRadioButton* masu49 = nullptr;
    QRadioButton* masu64 = nullptr;
    QRadioButton* masu81 = nullptr;
    QRadioButton* masu100 = nullptr;   // checked at start

    // The radio of size number 0..5.
    QRadioButton* radio(int sizeNumber) const { return m_radios.at(sizeNumber); }
    // The checked size number: 0..5 for 25..100 cells.
    int sizeNumber() const;
    // Checks masu100; sizeClicked(5) follows when another radio was checked.
    void checkMasu100();

signals:
    // A radio became checked, by the pupil or by the program.
    void sizeClicked(int sizeNumber);

private:
    QList<QRadioButton*> m_radios;
};
