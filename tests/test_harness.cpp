// A probe for the start that every test program shares (testmain.cpp),
// driven by harness.sh: a test program whose cases pass, skip, fail, or wait
// to be ended, as it is told.
//   HM_PROBE_ABORT_AT_EXIT=1  the program aborts after its totals
//   HM_PROBE_READY=<file>     waits writes the number of its process there
//                             once it runs

#include "testmain.h"

#include <QFile>
#include <QSaveFile>
#include <QTest>

#include <cstdlib>
#include <unistd.h>

class TestHarness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIntValue("HM_PROBE_ABORT_AT_EXIT") == 1)
            std::atexit(std::abort);
    }

    void passes() { QVERIFY(true); }
    void skips() { QSKIP("the probe skips as it is told"); }
    void fails() { QFAIL("the probe fails as it is told"); }

    void waits()
    {
        QSaveFile ready(qEnvironmentVariable("HM_PROBE_READY"));
        QVERIFY(ready.open(QIODevice::WriteOnly));
        ready.write(QByteArray::number(qint64(getpid())) + '\n');
        QVERIFY(ready.commit());
        sleep(60);
        QFAIL("nobody ended the probe");
    }
};

HM_TEST_APPLESS_MAIN(TestHarness)
#include "test_harness.moc"
