#pragma once
// Helpers shared by the test programs.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace testsupport {

// Runs `action` on the next modal window (dialog or message box) once it is
// shown and its own event loop runs; the action usually clicks a button or
// types a key into it. Call before the code that opens the window.
// Fails the current test when no modal window appears within timeoutMs.
void whenModal(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Runs the actions one after the other, each on the next modal window that
// is shown (a window closed by one action and shown again counts anew). Every
// action is expected to close its window. Call before the code that opens
// the first one; returns at once. Fails the current test with a warning when
// a window does not come within timeoutMs.
using ModalAction = std::function<void(QWidget* modal)>;
void modalScript(std::vector<ModalAction> actions, int timeoutMs = 5000);

// Whether every action of the last script has run.
bool modalScriptDone();

// The text of a message box (or any modal window's QLabel texts joined by
// newlines) for assertions.
QString modalText(QWidget* modal);

// Clicks the button whose text is `text` in `window`; fails when absent.
void clickButton(QWidget* window, const QString& text);

// The test program's own working folder / program folder / drive A: folder,
// made for it when it starts (see testmain.h).
QString workFolder();
QString programFolder();
QString driveAFolder();

} // namespace testsupport
