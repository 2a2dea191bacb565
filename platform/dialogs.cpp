#include "platform/dialogs.h"

#include "platform/look.h"

#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QVariant>

namespace platform {

namespace {

// The dialog's property that holds the control that had its focus when the
// dialog last closed.
const char* const focusAtClose = "focusAtClose";

} // namespace

int showModal(QDialog* dialog)
{
    // A window manager's Alt+F4 grabs the keyboard for the key, and the
    // dialog is told it has the focus back when the grab ends. When the
    // dialog has been closed before that news is read, Qt activates the
    // hidden dialog, finds its focused button invisible and moves the focus
    // on to the next control of the tab chain. So the focus the dialog had
    // when it closed is noted here and given back before it opens again.
    if (QWidget* focused = dialog->property(focusAtClose).value<QPointer<QWidget>>())
        focused->setFocus(Qt::OtherFocusReason);
    centreOnScreen(dialog);
    const int result = dialog->exec() == QDialog::Accepted ? mrOk : mrCancel;
    dialog->setProperty(focusAtClose, QVariant::fromValue(QPointer<QWidget>(dialog->focusWidget())));
    return result;
}

void openHomePage(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace platform
