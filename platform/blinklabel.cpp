/*
 * Draws the label's text twice, first shifted by shadowOffset in the shadow colour, then in the
 * foreground colour. Each tick of its own timer toggles whether the text is drawn and repaints.
 */
#include "platform/blinklabel.h"

#include "platform/timer.h"

#include <QPainter>

namespace {
constexpr int shadowOffset = 2;
}

TBlinkLabel::TBlinkLabel(QWidget* parent)
    : QLabel(parent), m_timer(new TTimer(this))
{
    m_timer->OnTimer = [this] {
        m_textShown = !m_textShown;
        update();
    };
}

void TBlinkLabel::setBlinkRate(int milliseconds)
{
    // A negative rate counts as 0. Setting 0 turns the text back on, so a blink never stops in its
    // hidden phase.
    const int rate = qMax(0, milliseconds);
    if (rate == m_blinkRate)
        return;
    m_blinkRate = rate;
    m_timer->setInterval(rate);
    if (rate == 0)
        m_textShown = true;
    update();
}

void TBlinkLabel::setShadowColor(const QColor& colour)
{
    m_shadowColor = colour;
    update();
}

void TBlinkLabel::paintEvent(QPaintEvent*)
{
    // The background is filled by the widget itself (autoFillBackground).
    QPainter p(this);
    drawFrame(&p);
    // The frame is drawn even in the hidden phase; only the text is left out.
    if (!m_textShown || text().isEmpty())
        return;
    const QRect area = contentsRect();
    int flags = int(alignment());
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    p.setFont(font());
    p.setPen(m_shadowColor);
    p.drawText(area.translated(shadowOffset, shadowOffset), flags, text());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, flags, text());
}
