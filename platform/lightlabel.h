#pragma once
// A clickable label key of the on-screen keypad. It never takes the focus,
// so the answer cell keeps it; its caption is red while a mouse button is
// held on it; clicked() comes when the left button is released over the key
// on which it was pressed. The second press of a double click is no click.

#include <QColor>
#include <QLabel>

class TLightLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLightLabel(QWidget* parent = nullptr);
    void setClickColor(const QColor& caption) { m_clickColor = caption; }
    bool held() const { return m_held; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void setHeld(bool held);

    QColor m_clickColor = Qt::red;
    QColor m_restColor;
    bool m_held = false;
    bool m_leftPressed = false; // a left press that may become a click
};
