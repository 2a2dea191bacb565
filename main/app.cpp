#include "main/app.h"

#include "main/aboutbox.h"
#include "main/createdlg.h"
#include "main/frandom.h"
#include "main/helpdlg.h"
#include "main/jyunbidlg.h"
#include "main/kigoudlg.h"
#include "main/kirokudlg.h"
#include "main/masudlg.h"
#include "main/typedlg.h"
#include "platform/exceptions.h"
#include "platform/forms.h"
#include "platform/look.h"
#include "platform/messages.h"

#include <QApplication>

#include <csignal>

static void initResources()
{
    Q_INIT_RESOURCE(layouts);
}

App::App()
{
    // A record file that runs past the process's file-size limit fails to be
    // written, as on a full disk, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    initResources();
    QApplication::setApplicationName(QStringLiteral("hyakumasu"));

    m_form1 = std::make_unique<TForm1>();
    TForm1* form = m_form1.get();

    // The dialogs, created once each in this order and owned by the main window.
    Dialogs d;
    d.kirokudlg = new Tkirokudlg(form->memo1, nullptr, form->sheetFolder(), form);
    d.createdlg = new Tcreatedlg(form);
    d.kirokudlg->setCreatedlg(d.createdlg);
    d.kigoudlg = new Tkigoudlg(form);
    d.tasuDlg = new TtasuDlg(form);
    d.hikudlg = new Thikudlg(form);
    d.kakedlg = new Tkakedlg(form);
    d.masudlg = new Tmasudlg(form);
    d.jyunbiDlg = new TjyunbiDlg(form);
    d.Frandom = new TFrandom(form);
    d.AboutBox = new TAboutBox(form);
    d.helpDlg = new ThelpDlg(form);
    form->setDialogs(d);

    QObject::connect(d.masudlg, &Tmasudlg::sizeClicked, form,
                     [form](int sizeNumber) { platform::guarded([&] { form->masuClick(sizeNumber); }); });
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
    form->show();
    platform::centreOnScreen(form);
    return QApplication::exec();
}
