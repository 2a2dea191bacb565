#pragma once
// A label whose text carries a drop shadow and can blink: BlinkRate 0 shows
// the text steadily, a rate in milliseconds hides and shows it alternately
// over the unchanged background, on a timer of its own.

#include <QColor>
#include <QLabel>

class TTimer;

class TBlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TBlinkLabel(QWidget* parent = nullptr);

    void setBlinkRate(int milliseconds);
    int blinkRate() const { return m_blinkRate; }
    // Whether the text is drawn now (false in the hidden phase of a blink).
    bool textShown() const { return m_textShown; }
    void setShadowColor(const QColor& colour);
    QColor shadowColor() const { return m_shadowColor; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TTimer* m_timer;
    int m_blinkRate = 0;
    bool m_textShown = true;
    QColor m_shadowColor = Qt::red;
};
