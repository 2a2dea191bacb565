#pragma once
// The generation window `Frandom`: a title bar asking the pupil to wait while
// a problem is generated. It cannot be closed by the pupil.

#include <QWidget>

class TFrandom : public QWidget {
    Q_OBJECT
public:
    explicit TFrandom(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};
