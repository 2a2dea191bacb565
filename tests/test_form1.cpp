// The main window built on its own, without App, as a test or a second
// program builds it: it shows its pictures and so do its dialogs. Nothing
// else in this program makes the pictures readable before the window does.

#include "main/aboutbox.h"
#include "main/form1.h"
#include "main/helpdlg.h"
#include "main/typedlg.h"
#include "testmain.h"

#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

// Whether the widget, as it is drawn, shows more than one colour.
bool drawsAPicture(QWidget* w)
{
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return true;
    return false;
}

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    void theCompletionStepShowsItsPicture()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.windowIcon().pixmap(32, 32).isNull());
        QVERIFY(!form.Image1->isVisibleTo(&form));

        form.goalbtnClick();

        QVERIFY(form.Image1->isVisibleTo(&form));
        QCOMPARE(form.Image1->pixmap().size(), QSize(302, 193));
        QVERIFY(drawsAPicture(form.Image1));
    }

    void itsDialogsShowTheirPictures()
    {
        TForm1 form;
        const Dialogs& d = form.dialogs();
        QCOMPARE(d.AboutBox->ProgramIcon->pixmap().size(), QSize(47, 45));
        QVERIFY(!d.helpDlg->windowIcon().pixmap(32, 32).isNull());
        for (TTypeDlg* dialog : {d.tasuDlg, d.hikudlg, d.kakedlg}) {
            for (QLabel* badge : dialog->Image)
                QCOMPARE(badge->pixmap().size(), QSize(57, 17));
        }
    }
};

HM_TEST_MAIN(TestForm1)
#include "test_form1.moc"
