#include "platform/look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace platform {

QColor bgr(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor clWindow()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor clBtnFace()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QFont font(const QString& face, int pixelHeight, bool bold, bool underline)
{
    // The layouts name the fonts "ＭＳ ゴシック", "ＭＳ Ｐゴシック" and
    // "ＤＦ特太ゴシック体"; fontconfig has no alias for them, so they are
    // mapped to the IPA fonts explicitly.
    QString family = QStringLiteral("IPAPGothic");
    if (face == QStringLiteral("ＭＳ ゴシック") || face == QStringLiteral("ＤＦ特太ゴシック体"))
        family = QStringLiteral("IPAGothic");
    QFont f(family);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setUnderline(underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {

// Gives the roles one colour in every state of the widget.
void setRoles(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& colour)
{
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : roles)
            p.setColor(group, role, colour);
    w->setPalette(p);
}

} // namespace

void setBackground(QWidget* w, const QColor& colour)
{
    setRoles(w, {QPalette::Window, QPalette::Base, QPalette::Button}, colour);
    w->setAutoFillBackground(true);
}

void setTextColour(QWidget* w, const QColor& colour)
{
    setRoles(w, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, colour);
}

} // namespace platform
