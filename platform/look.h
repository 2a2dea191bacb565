#pragma once
// Fonts and colours of the window layouts.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace platform {

// A colour written $BBGGRR (red in the lowest byte).
QColor bgr(unsigned value);

inline const QColor clBlack = QColor(0, 0, 0);
inline const QColor clWhite = QColor(255, 255, 255);
inline const QColor clRed = QColor(255, 0, 0);
inline const QColor clYellow = QColor(255, 255, 0);
inline const QColor clNavy = QColor(0, 0, 128);
inline const QColor clGreen = QColor(0, 128, 0);
inline const QColor clMaroon = QColor(128, 0, 0);
// The system's window background colour and button face.
QColor clWindow();
QColor clBtnFace();

// "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" as the installed IPA fonts; the size is
// the character height in pixels.
QFont font(const QString& face, int pixelHeight, bool bold = false, bool underline = false);

// Background colour of a label or panel.
void setBackground(QWidget* w, const QColor& colour);
void setTextColour(QWidget* w, const QColor& colour);

} // namespace platform
