#include "platform/dialogs.h"

#include "platform/forms.h"
#include "platform/signals.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QUrl>

namespace platform {

namespace {

// Keeps the control that held a dialog's focus when the dialog was closed.
// A window manager's Alt+F4 grabs the keyboard for the key, and the dialog is
// told it has the focus back when the grab ends; when the program has closed
// the dialog before it reads that news, Qt activates the hidden dialog, finds
// its focused button invisible and moves the focus on to the next control of
// the tab chain. The keeper puts it back, so the next showing opens on the
// button that held the focus when the dialog closed.
class FocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit FocusKeeper(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now->window() == m_dialog && !m_dialog->isVisible() && m_focused && now != m_focused)
                m_focused->setFocus(Qt::OtherFocusReason);
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_focused = m_dialog->focusWidget();
        return false;
    }

private:
    QDialog* m_dialog;
    QPointer<QWidget> m_focused;
};

} // namespace

int showModal(QDialog* dialog)
{
    if (!dialog->findChild<FocusKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        new FocusKeeper(dialog);
    centreOnScreen(dialog);
    return dialog->exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void openHomePage(const QString& address)
{
    // The browser is started from this thread and takes on its signal mask.
    const EndingSignalsLetThrough browserCanBeEnded;
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace platform

#include "dialogs.moc"
