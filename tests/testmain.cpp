#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Names the root made for a test program, for the copy that runs in it.
const char rootVariable[] = "HM_TEST_ROOT";
const char driveAVariable[] = "HYAKUMASU_DRIVE_A";

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString thisProgram()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Whether this process is the copy of the program that runs in the folders
// made for it: its file lies in the program folder of the root named to it,
// it works in the working folder and its drive A: is the drive A: folder.
// A root named by a shell that started the program by hand does not count.
bool inOwnFolders()
{
    const QString root = qEnvironmentVariable(rootVariable);
    if (root.isEmpty() || canonical(root).isEmpty())
        return false;
    const QDir dir(canonical(root));
    return QFileInfo(thisProgram()).absolutePath() == dir.filePath(QStringLiteral("program"))
           && canonical(QDir::currentPath()) == dir.filePath(QStringLiteral("work"))
           && canonical(qEnvironmentVariable(driveAVariable)) == dir.filePath(QStringLiteral("floppy"));
}

[[noreturn]] void stop(const char* what, const QString& path = QString())
{
    std::fprintf(stderr, "test program: %s %s\n", what, qPrintable(path));
    std::exit(1);
}

// Tests may leave read-only folders behind; they are removed all the same.
void makeWritable(const QString& root)
{
    const auto open = [](const QString& path) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOwner | QFile::WriteOwner
                                        | QFile::ExeOwner);
    };
    open(root);
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        open(it.next());
}

// Runs a copy of this program with the same arguments in folders made for
// it, and gives its exit code (128 + the signal that ended it, as a shell
// does).
int runInOwnFolders(char** argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/hyakumasu-test.XXXXXX"));
    if (!root.isValid())
        stop("cannot make a temporary folder in", QDir::tempPath());
    const QDir dir(canonical(root.path()));
    for (const char* folder : {"program", "work", "floppy"})
        if (!dir.mkdir(QLatin1String(folder)))
            stop("cannot make a folder in", dir.path());
    const QString program = dir.filePath(QStringLiteral("program/") + QFileInfo(thisProgram()).fileName());
    if (!QFile::copy(thisProgram(), program))
        stop("cannot copy itself to", program);
    for (const char* sound : {"good.wav", "bad.wav", "End.mid"}) {
        const QString name = QLatin1String(sound);
        if (!QFile::copy(QStringLiteral(HM_SOUND_FOLDER "/") + name, dir.filePath(QStringLiteral("work/") + name)))
            stop("cannot copy the sample sound", QStringLiteral(HM_SOUND_FOLDER "/") + name);
    }

    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray workPath = QFile::encodeName(dir.filePath(QStringLiteral("work")));
    qputenv(rootVariable, QFile::encodeName(dir.path()));
    qputenv(driveAVariable, QFile::encodeName(dir.filePath(QStringLiteral("floppy"))));

    // As system() does: an interrupt from the terminal reaches the copy,
    // which ends; this process stays to remove the folders.
    struct sigaction ignore{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t child = fork();
    if (child == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        argv[0] = const_cast<char*>(programPath.constData());
        if (chdir(workPath.constData()) == 0)
            execv(programPath.constData(), argv);
        std::perror("test program: cannot start its copy");
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    makeWritable(dir.path());
    if (child < 0)
        stop("cannot start its copy");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The test functions of the test object, as Qt Test finds them: private
// slots without arguments, other than the fixtures and the data functions.
QStringList testFunctions(const QMetaObject& tests)
{
    static const QStringList fixtures{QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"),
                                      QStringLiteral("init"), QStringLiteral("cleanup")};
    QStringList names;
    for (int i = tests.methodOffset(); i < tests.methodCount(); ++i) {
        const QMetaMethod m = tests.method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Private && m.parameterCount() == 0
            && !fixtures.contains(name) && !name.endsWith(QStringLiteral("_data")))
            names << name;
    }
    return names;
}

// Replaces "-except f1,f2" by the names of every other test function.
void leaveOutExcepted(int& argc, char**& argv, const QMetaObject& tests)
{
    static std::vector<QByteArray> kept;
    static std::vector<char*> pointers;
    QStringList excepted;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "-except") == 0 && i + 1 < argc)
            excepted += QString::fromLocal8Bit(argv[++i]).split(u',', Qt::SkipEmptyParts);
        else
            kept.emplace_back(argv[i]);
    }
    if (int(kept.size()) == argc)
        return;
    QStringList functions = testFunctions(tests);
    for (const QString& name : excepted)
        if (!functions.removeOne(name))
            stop("-except names no test function:", name);
    for (const QString& name : functions)
        kept.push_back(name.toLocal8Bit());
    for (QByteArray& arg : kept)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    argc = int(kept.size());
    argv = pointers.data();
}

} // namespace

std::optional<int> startTests(int& argc, char**& argv, const QMetaObject& tests)
{
    if (!inOwnFolders())
        return runInOwnFolders(argv);
    leaveOutExcepted(argc, argv, tests);
    return std::nullopt;
}

} // namespace testsupport
