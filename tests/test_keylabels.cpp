// The keypad key label and the blinking time label, on real widgets.

#include "platform/blinklabel.h"
#include "platform/lightlabel.h"
#include "platform/timer.h"
#include "testmain.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A window with an edit that holds the focus and a key beside it.
struct Pad : QWidget {
    // Holds the focus, so keyNeverTakesFocus can check that clicking the key leaves it there.
    QLineEdit* edit = new QLineEdit(this);
    TLightLabel* key = new TLightLabel(this);

    // The key sits right of the edit in a 57 by 57 square, with the centred caption 7.
    Pad()
    {
        resize(200, 100);
        edit->setGeometry(10, 10, 80, 30);
        key->setGeometry(100, 10, 57, 57);
        key->setText(QStringLiteral("7"));
        key->setAlignment(Qt::AlignCenter);
    }
    // The caption colour is read from the WindowText role, which the tests compare with red.
    QColor caption() const { return key->palette().color(QPalette::WindowText); }
};

// Counts exact colour matches only, so blended pixels on glyph edges are not counted; a
// width-by-height result means one colour fills the image.
int countPixels(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

} // namespace

// Each test builds its own widgets on the stack, so nothing carries over between cases.
class TestKeyLabels : public QObject {
    Q_OBJECT

private slots:
    void keyClicks_data();
    void keyClicks();
    void captionRedWhileHeld_data();
    void captionRedWhileHeld();
    void keyNeverTakesFocus();
    void blinkLabelDrawsShadowedText();
    void blinkLabelBlinks();
    void timersAreNeverEarly();
};

void TestKeyLabels::keyClicks_data()
{
    // Script: p/r left press/release inside, o left release outside,
    // R right click, M middle click, d the second press of a double click.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("clicks");

    QTest::newRow("click") << "pr" << 1;
    QTest::newRow("two clicks") << "prpr" << 2;
    QTest::newRow("released outside") << "po" << 0;
    // Only the left button clicks; the right and middle buttons give none.
    QTest::newRow("right button") << "R" << 0;
    QTest::newRow("middle button") << "M" << 0;
    // The second press of a double click adds no click: press, release, double-click press,
    // release yields one.
    QTest::newRow("double click") << "prdr" << 1;
    QTest::newRow("double click then a third click") << "prdrpr" << 2;
}

void TestKeyLabels::keyClicks()
{
    QFETCH(QString, script);
    QFETCH(int, clicks);

    Pad pad;
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    QSignalSpy clicked(pad.key, &TLightLabel::clicked);
    // 20 pixels past the key's right edge: local x 77, pad x 177, still inside the 200-wide pad
    // but outside the key.
    const QPoint outside(pad.key->width() + 20, 5);
    for (QChar step : script) {
        switch (step.unicode()) {
        case 'p': QTest::mousePress(pad.key, Qt::LeftButton); break;
        case 'r': QTest::mouseRelease(pad.key, Qt::LeftButton); break;
        case 'o': QTest::mouseRelease(pad.key, Qt::LeftButton, {}, outside); break;
        case 'R': QTest::mouseClick(pad.key, Qt::RightButton); break;
        case 'M': QTest::mouseClick(pad.key, Qt::MiddleButton); break;
        case 'd': QTest::mouseDClick(pad.key, Qt::LeftButton); break;
        }
    }
    QCOMPARE(clicked.count(), clicks);
    // Whatever the script, the key must not stay held at the end.
    QVERIFY(!pad.key->held());
}

void TestKeyLabels::captionRedWhileHeld_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
}

void TestKeyLabels::captionRedWhileHeld()
{
    QFETCH(Qt::MouseButton, button);

    Pad pad;
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    const QColor rest = pad.caption();
    // The rest colour must differ from red, or the later checks would prove nothing.
    QVERIFY(rest != QColor(Qt::red));

    QTest::mousePress(pad.key, button);
    QVERIFY(pad.key->held());
    QCOMPARE(pad.caption(), QColor(Qt::red));
    // Grabbing the widget checks that red reaches the pixels, not only the palette.
    QVERIFY(countPixels(pad.key->grab().toImage(), Qt::red) > 0);

    // The click's handler still sees the key pressed.
    QColor duringClick;
    // Connected after the press, so the handler records the caption at the click the release
    // emits.
    connect(pad.key, &TLightLabel::clicked, [&] { duringClick = pad.caption(); });

    QTest::mouseRelease(pad.key, button);
    QVERIFY(!pad.key->held());
    QCOMPARE(pad.caption(), rest);
    // Only the left button emits clicked, so duringClick is set just in that case.
    if (button == Qt::LeftButton)
        QCOMPARE(duringClick, QColor(Qt::red));
    QCOMPARE(countPixels(pad.key->grab().toImage(), Qt::red), 0);
}

void TestKeyLabels::keyNeverTakesFocus()
{
    Pad pad;
    pad.show();
    // Waits for activation, not only exposure, since only an active window gives the edit the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&pad));
    pad.edit->setFocus();
    QVERIFY(pad.edit->hasFocus());
    QSignalSpy clicked(pad.key, &TLightLabel::clicked);
    int editFocusChanges = 0;
    // Counts every focus change in the application; the pad is the context object, so the
    // connection ends with it.
    connect(qApp, &QApplication::focusChanged, &pad, [&] { ++editFocusChanges; });

    QTest::mouseClick(pad.key, Qt::LeftButton);
    QTest::mouseClick(pad.key, Qt::RightButton);
    // The left click counts and the right one does not: one in all.
    QCOMPARE(clicked.count(), 1);
    QVERIFY(pad.edit->hasFocus());
    QCOMPARE(editFocusChanges, 0);
    QCOMPARE(pad.key->focusPolicy(), Qt::NoFocus);
}

void TestKeyLabels::blinkLabelDrawsShadowedText()
{
    TBlinkLabel label;
    label.resize(120, 50);
    label.setAlignment(Qt::AlignCenter);
    QPalette p = label.palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::blue);
    label.setPalette(p);
    label.setAutoFillBackground(true);
    QFont font = label.font();
    font.setPixelSize(32);
    font.setBold(true);
    label.setFont(font);
    label.setText(QStringLiteral("59"));
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    const QImage image = label.grab().toImage();
    QVERIFY2(countPixels(image, Qt::red) > 20, "the shadow is drawn");
    QVERIFY2(countPixels(image, Qt::blue) > 20, "the text is drawn");
    // The corner shows the white background that autoFillBackground paints.
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
    // The shadow lies below and right of the text.
    int redBottom = 0, blueBottom = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == QColor(Qt::red))
                redBottom = y;
            if (image.pixelColor(x, y) == QColor(Qt::blue))
                blueBottom = y;
        }
    QVERIFY(redBottom > blueBottom);

    // In the hidden phase only the background shows.
    label.setBlinkRate(50);
    // At 50 ms the hidden phase comes quickly; the 5 s timeout only bounds the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!label.textShown(), 5000);
    const QImage hidden = label.grab().toImage();
    // Every pixel white: neither the text nor its shadow is drawn while hidden.
    QCOMPARE(countPixels(hidden, Qt::white), hidden.width() * hidden.height());
    label.setBlinkRate(0);
}

void TestKeyLabels::blinkLabelBlinks()
{
    TBlinkLabel label;
    label.setText(QStringLiteral("3"));
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QVERIFY(label.textShown());
    // A new label starts with blinking off.
    QCOMPARE(label.blinkRate(), 0);

    label.setBlinkRate(500);
    QCOMPARE(label.blinkRate(), 500);
    // Waiting for hidden, shown, hidden proves at least two phase changes.
    QTRY_VERIFY_WITH_TIMEOUT(!label.textShown(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(label.textShown(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!label.textShown(), 10000);

    // Stopping in the hidden phase shows the text again, and it stays.
    label.setBlinkRate(0);
    QVERIFY(label.textShown());
    // 1200 ms covers more than two 500 ms periods, so a timer still running would have hidden the
    // text.
    QTest::qWait(1200);
    QVERIFY(label.textShown());
}

// The run clock and the blinking time count whole periods: a coarse timer
// may fire up to 5 % early, and the clock would show a second too soon.
void TestKeyLabels::timersAreNeverEarly()
{
    TTimer clock;
    QCOMPARE(clock.timerType(), Qt::PreciseTimer);
    TBlinkLabel label;
    // Exactly one TTimer child, so the check below covers the label's blink timer.
    const auto timers = label.findChildren<TTimer*>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.front()->timerType(), Qt::PreciseTimer);
}

HM_TEST_MAIN(TestKeyLabels)
#include "test_keylabels.moc"
