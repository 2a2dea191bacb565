#pragma once
// The whole program's windows for one test, and the helpers to drive a run
// through its dialogs.

#include "main/app.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/typedlg.h"
#include "platform/mediaplayer.h"
#include "platform/sanumedit.h"
#include "problems/clock.h"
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

struct AppFixture {
    SteppingClock clock;
    std::unique_ptr<App> app;
    TForm1* form = nullptr;
    QStringList sounds; // every sound asked to play, by file name

    AppFixture()
    {
        TMediaPlayer::setPlayObserver([this](const TMediaPlayer& p) { sounds << p.fileName(); });
        app = std::make_unique<App>();
        form = app->Form1();
        form->generationClock = &clock;
        form->show();
        if (!QTest::qWaitForWindowActive(form))
            qWarning("AppFixture: the main window did not become active");
    }
    ~AppFixture()
    {
        TMediaPlayer::setPlayObserver(nullptr);
    }
    const Dialogs& d() const { return form->dialogs(); }
    TSaNumEdit* cell(int n) const { return form->E[n]; }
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
