#include "platform/dialogs.h"

#include "platform/look.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

namespace platform {

int showModal(QDialog* dialog)
{
    centreOnScreen(dialog);
    return dialog->exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void openHomePage(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace platform
