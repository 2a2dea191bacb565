#pragma once
// The start of every test program (in place of QTEST_MAIN and its kin):
//
//     HM_TEST_MAIN(TestRun)            with a QApplication
//     HM_TEST_GUILESS_MAIN(TestRecords) with a QCoreApplication
//     HM_TEST_APPLESS_MAIN(TestProblems) with none
//
// A test program always runs in folders of its own, whether CTest or a
// developer starts it, from whatever folder: startTests() makes a temporary
// root with a program folder holding a copy of the test program (so that
// "beside the program" means that folder), a working folder holding the
// sample sounds, a drive A: folder (HYAKUMASU_DRIVE_A) and the copy's
// temporary and runtime folders (TMPDIR, XDG_RUNTIME_DIR), runs the copy
// there with the same arguments, removes the root when it ends and returns
// an exit code for the run: 77 when it skipped cases and failed none (see
// testmain.cpp). Nothing outside that root is made or removed, but the
// roots that killed runs of the user left; a relative path given to -o lies
// in the working folder and goes with it. SIGTERM and SIGHUP end the copy
// and remove the root; the copy ends with the program.
//
// In the copy, "-except f1,f2" runs every test function but those named
// (CTest runs them as tests of their own, see tests/CMakeLists.txt).

#include <QMetaObject>
#include <QTest>

#include <optional>

namespace testsupport {

// Nothing when the tests are to run in this process; otherwise the exit code
// of the copy that ran them in its own folders.
std::optional<int> startTests(int& argc, char**& argv, const QMetaObject& tests);

} // namespace testsupport

#define HM_TEST_START(TestObject)                                                                        \
    if (const std::optional<int> ended = testsupport::startTests(argc, argv, TestObject::staticMetaObject)) \
        return *ended;

#define HM_TEST_MAIN(TestObject) QTEST_MAIN_WRAPPER(TestObject, HM_TEST_START(TestObject) QTEST_MAIN_SETUP())
#define HM_TEST_GUILESS_MAIN(TestObject) \
    QTEST_MAIN_WRAPPER(TestObject, HM_TEST_START(TestObject) QTEST_QAPP_SETUP(QCoreApplication))
#define HM_TEST_APPLESS_MAIN(TestObject) QTEST_MAIN_WRAPPER(TestObject, HM_TEST_START(TestObject))
