/*
 * Drives modal windows in tests by polling the event loop every 10 ms for an active modal widget
 * and running queued actions on each new one, plus helpers that read label text, click buttons by
 * text and report the test program's folders. modalScript installs a shared Script as the current
 * one, and a poll chain whose script has been replaced stops itself, so only the newest script
 * acts.
 */
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <memory>

namespace testsupport {

namespace {

// next indexes the action to run, lastActed keeps a still-visible window from getting a second
// action, and waited counts milliseconds without a new window.
struct Script {
    std::vector<ModalAction> actions;
    std::size_t next = 0;
    QWidget* lastActed = nullptr;
    int waited = 0;
    int timeoutMs = 5000;
};

std::shared_ptr<Script> currentScript;

void poll(std::shared_ptr<Script> script)
{
    // Ends this poll chain once a newer script replaced it or every action has run.
    if (script != currentScript || script->next >= script->actions.size())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (script->lastActed && !script->lastActed->isVisible())
        script->lastActed = nullptr;
    if (modal && modal->isVisible() && modal != script->lastActed) {
        script->waited = 0;
        ModalAction action = script->actions[script->next++];
        script->lastActed = modal;
        action(modal);
        // Forgetting a window its action closed lets the same widget, shown again, count as a new
        // one.
        if (!modal->isVisible())
            script->lastActed = nullptr;
    } else if ((script->waited += 10) > script->timeoutMs) {
        qWarning("testsupport: modal window %d of the script did not appear", int(script->next) + 1);
        // Marking every action as done stops polling and makes modalScriptDone return true.
        script->next = script->actions.size();
        return;
    }
    QTimer::singleShot(10, [script]() { poll(script); });
}

} // namespace

void modalScript(std::vector<ModalAction> actions, int timeoutMs)
{
    auto script = std::make_shared<Script>();
    script->actions = std::move(actions);
    script->timeoutMs = timeoutMs;
    currentScript = script;
    QTimer::singleShot(0, [script]() { poll(script); });
}

bool modalScriptDone()
{
    // Also true when no script was ever started.
    return !currentScript || currentScript->next >= currentScript->actions.size();
}

void whenModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    modalScript({std::move(action)}, timeoutMs);
}

QString modalText(QWidget* modal)
{
    QStringList texts;
    for (QLabel* label : modal->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(u'\n');
}

void clickButton(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    qWarning("testsupport::clickButton: no button %s", qPrintable(text));
}

QString workFolder()
{
    return QDir::currentPath();
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString driveAFolder()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("HYAKUMASU_DRIVE_A"));
}

} // namespace testsupport
