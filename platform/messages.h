#pragma once
// Message boxes and the guard around every event entry point.

#include <QString>

#include <exception>

class QWidget;

namespace platform {

// Every box is centred on the screen.
// The confirmation box (title "確認", buttons "はい(&Y)" and "いいえ(&N)");
// true for "はい(&Y)".
bool confirm(QWidget* parent, const QString& text);
// The information box (title "情報", button "OK").
void inform(QWidget* parent, const QString& text);
// The standard error box: the message with a full stop added, an error icon
// and one OK button, under the application's title.
void showErrorBox(const QString& message);
// The box shown when the program cannot start: "アプリケーション エラー".
void showApplicationError(const QString& message);

void reportException(std::exception_ptr error) noexcept;

// Runs an event handler; an error that escapes it is shown in the standard
// error box, and the program goes on.
template <class Handler>
void guarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        reportException(std::current_exception());
    }
}

} // namespace platform
