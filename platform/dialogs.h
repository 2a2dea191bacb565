#pragma once
// Modal dialogs and the home page.

#include <QString>

class QDialog;

namespace platform {

constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// Shows the dialog modally, centred on the screen: 1 when it was closed with
// OK, 2 for every other close. The dialog opens with the focus on the control
// that held it when the dialog last closed, however it was closed.
int showModal(QDialog* dialog);

// Asks the desktop to open a web address; the outcome is not reported.
void openHomePage(const QString& address);

} // namespace platform
