/*
 * Builds the program's modal message boxes. Each is a Box centred on the screen, gets its buttons
 * added by hand, and runs under exec() until it is closed. reportException sorts an escaped error
 * by rethrowing it, then shows it in the standard error box.
 */
#include "platform/messages.h"

#include "platform/exceptions.h"
#include "platform/forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

namespace {

// A message box centred on the screen, as every window of the program is. It
// takes its size when it is shown, so it is centred then, before it is
// mapped.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString& title, const QString& text, QWidget* parent)
        : QMessageBox(icon, title, text, QMessageBox::NoButton, parent)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        centreOnScreen(this);
    }
};

} // namespace

bool confirm(QWidget* parent, const QString& text)
{
    Box box(QMessageBox::Question, QStringLiteral("確認"), text, parent);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    // Enter picks はい; Escape counts as a click on いいえ, so confirm returns false for it.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Any close other than a click on はい gives false.
    return box.clickedButton() == yes;
}

void inform(QWidget* parent, const QString& text)
{
    Box box(QMessageBox::Information, QStringLiteral("情報"), text, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void showErrorBox(const QString& message)
{
    // The active window is the parent, or none when no window is active.
    Box box(QMessageBox::Critical, QApplication::applicationName(), message + u'.', QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void showApplicationError(const QString& message)
{
    Box box(QMessageBox::Critical, QStringLiteral("アプリケーション エラー"), message, nullptr);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void reportException(std::exception_ptr error) noexcept
{
    try {
        // The handlers are tried in order, so the program's Exception shows its own message; a
        // what() text is read in the local 8-bit encoding.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        showErrorBox(e.message());
    } catch (const std::exception& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("不明なエラー"));
    }
}

} // namespace platform
