/*
 * A wait window showing only a title bar, without a close button, fixed at 232 by 5 pixels and
 * centred on the screen at each showing.
 */
#include "main/frandom.h"

#include "platform/forms.h"

TFrandom::TFrandom(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Frandom"));
    setWindowTitle(QStringLiteral("ランダム変数稼働中（すこしだけまってね！）"));
    setFixedSize(232, 5);
}

void TFrandom::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    platform::centreOnScreen(this);
}
