#include "main/app.h"

#include "main/form1.h"
#include "platform/exceptions.h"
#include "platform/forms.h"
#include "platform/messages.h"

#include <QApplication>

#include <csignal>

App::App()
{
    // A record file that runs past the process's file-size limit fails to be
    // written, as on a full disk, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setApplicationName(QStringLiteral("hyakumasu"));

    m_form1 = std::make_unique<TForm1>();
}

App::~App() = default;

int runProgram()
{
    platform::keepWindowFrames();
    std::unique_ptr<App> app;
    try {
        app = std::make_unique<App>();
    } catch (const platform::EMediaError& e) {
        platform::showApplicationError(e.message());
        return 1;
    }
    TForm1* form = app->Form1();
    platform::centreOnScreen(form);
    form->show();
    return QApplication::exec();
}
