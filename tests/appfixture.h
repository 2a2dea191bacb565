#pragma once
// The whole program's windows for one test, and the helpers to drive a run
// through its dialogs.

#include "main/app.h"
#include "main/form1.h"
#include "main/frandom.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/typedlg.h"
#include "platform/mediaplayer.h"
#include "platform/sanumedit.h"
#include "problems/clock.h"
#include "runstate.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QStringList>
#include <QTest>

#include <memory>

// A clock for the generators that moves on by one millisecond whenever the
// generator waits, so a generation takes no real time.
class SteppingClock : public problems::Clock {
public:
    std::int64_t millisecondsOfDay() override { return now; }
    void waitForNextMillisecond(std::int64_t reading) override
    {
        if (now == reading)
            ++now;
    }
    std::int64_t now = 12 * 3600 * 1000;
};

// Actions for modalScript.
namespace script {

inline testsupport::ModalAction ok()
{
    return [](QWidget* w) { QMetaObject::invokeMethod(w, "accept"); };
}

inline testsupport::ModalAction cancel()
{
    return [](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); };
}

// Checks a radio of the dialog by objectName, then presses OK.
inline testsupport::ModalAction choose(const char* radioName)
{
    return [radioName](QWidget* w) {
        auto* radio = w->findChild<QRadioButton*>(QLatin1String(radioName));
        if (radio)
            radio->setChecked(true);
        else
            qWarning("script::choose: no radio %s", radioName);
        QMetaObject::invokeMethod(w, "accept");
    };
}

inline testsupport::ModalAction button(const QString& text)
{
    return [text](QWidget* w) { testsupport::clickButton(w, text); };
}

} // namespace script

struct AppFixture {
    SteppingClock clock;
    std::unique_ptr<App> app;
    TForm1* form = nullptr;
    TFrandom* startUpFrandom = nullptr; // the generation window made at start-up
    QStringList sounds; // every sound asked to play, by file name

    AppFixture()
    {
        TMediaPlayer::setPlayObserver([this](const TMediaPlayer& p) { sounds << p.fileName(); });
        app = std::make_unique<App>();
        form = app->Form1();
        startUpFrandom = form->findChild<TFrandom*>();
        runState(form).generationClock = &clock;
        form->show();
        if (!QTest::qWaitForWindowActive(form))
            qWarning("AppFixture: the main window did not become active");
    }
    ~AppFixture()
    {
        TMediaPlayer::setPlayObserver(nullptr);
    }
    const Dialogs& d() const { return form->dialogs(); }

    // A desktop gives the main window the activation back when a dialog in
    // front of it closes; the offscreen platform leaves that to the program's
    // user, so the tests do it. True once the window is active and the
    // widget that holds its focus has it; the platform delivers both when it
    // comes to it, later on a busy machine.
    bool activate() const
    {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form) && QTest::qWaitFor([this] {
                   const QWidget* focused = form->focusWidget();
                   return !focused || focused->hasFocus();
               });
    }

    // Start (F5) through every dialog with the given radios and the ready
    // dialog's OK; true when the run is on and cell 1 holds the focus.
    bool startRun(const char* size, const char* operation = "tasu", const char* type = "tasu1",
                  const char* record = "kiroku0")
    {
        testsupport::modalScript({script::choose(record), script::choose(operation), script::choose(type),
                                  script::choose(size), script::ok()});
        form->N2Click();
        return testsupport::modalScriptDone() && form->focusWidget() == cell(1) && activate();
    }
    TSaNumEdit* cell(int n) const { return form->E[n]; }
};
