#include "platform/lightlabel.h"

#include <QMouseEvent>
#include <QPalette>

TLightLabel::TLightLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TLightLabel::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    QPalette p = palette();
    if (held) {
        m_restColor = p.color(QPalette::WindowText);
        p.setColor(QPalette::WindowText, m_clickColor);
    } else {
        p.setColor(QPalette::WindowText, m_restColor);
    }
    setPalette(p);
}

void TLightLabel::mousePressEvent(QMouseEvent* e)
{
    e->accept(); // keeps the mouse on the key until the button comes up
    setHeld(true);
    if (e->button() == Qt::LeftButton)
        m_leftPressed = true;
}

void TLightLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click: held, but no click follows.
    e->accept();
    setHeld(true);
    if (e->button() == Qt::LeftButton)
        m_leftPressed = false;
}

void TLightLabel::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool click = e->button() == Qt::LeftButton && m_leftPressed
                       && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_leftPressed = false;
    // The key's handler runs first; the caption turns back after it returns,
    // so a box opened by the handler stands over a key still shown pressed.
    if (click)
        emit clicked();
    if (e->buttons() == Qt::NoButton)
        setHeld(false);
}
