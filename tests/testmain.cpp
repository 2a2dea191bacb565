#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStringList>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

// Names the root made for a test program, for the copy that runs in it.
const char rootVariable[] = "HM_TEST_ROOT";
const char driveAVariable[] = "HYAKUMASU_DRIVE_A";
// The roots lie in the temporary folder under this name.
const char rootName[] = "hyakumasu-test.";
// A file in the root that the run which made it keeps locked while it runs,
// by which a later run knows a root that a killed run left.
const char inUseName[] = "in-use";
// The copy's own log in plain text, in the root.
const char logName[] = "log.txt";
// The exit code of a run that skipped cases and failed none.
constexpr int skipStatus = HM_TEST_SKIP_STATUS;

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

// Removes a root, its in-use file last, so that a root whose removal was
// killed is still known by it.
void removeRoot(const QString& root)
{
    makeWritable(root);
    QDir dir(root);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : dir.entryInfoList(all))
        if (entry.fileName() != QLatin1String(inUseName))
            entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                : dir.remove(entry.fileName());
    dir.remove(QLatin1String(inUseName));
    dir.rmdir(root);
}

// Removes the roots in `folder` that runs of this user left when they were
// killed: a folder (not a link) of the user, named as a root, holding an
// in-use file of the user that nobody holds locked, since the lock goes
// with the process that made the root. Roots of other users, of running
// tests, and folders without the file are left alone.
void removeAbandonedRoots(const QString& folder)
{
    const QStringList names = QDir(folder).entryList({QLatin1String(rootName) + QStringLiteral("??????")},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString root = folder + u'/' + name;
        struct stat info{};
        if (lstat(QFile::encodeName(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != geteuid())
            continue;
        const int inUse = open(QFile::encodeName(root + u'/' + QLatin1String(inUseName)).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (inUse < 0)
            continue;
        if (fstat(inUse, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
            && flock(inUse, LOCK_EX | LOCK_NB) == 0)
            removeRoot(root);
        close(inUse);
    }
}

// Makes the in-use file of a root, locked before it has its name, and gives
// it open; the lock lasts until this process ends.
int markInUse(const QDir& root)
{
    const QByteArray making = QFile::encodeName(root.filePath(QStringLiteral(".making")));
    const int file = open(making.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0 || flock(file, LOCK_EX) != 0
        || rename(making.constData(), QFile::encodeName(root.filePath(QLatin1String(inUseName))).constData()) != 0)
        stop("cannot mark the folder in use:", root.path());
    return file;
}

// The arguments for the copy: those given, with the output that Qt Test's
// options ask for (by default the plain text on the standard output) given
// as a logger of its own, and a second logger writing the plain text to the
// copy's log, from which its totals are read.
std::vector<QByteArray> copysArguments(int argc, char** argv, const QByteArray& program)
{
    static const QList<QByteArray> formats{"txt", "csv", "junitxml", "xml", "lightxml", "teamcity", "tap"};
    std::vector<QByteArray> args{program};
    QByteArray file = "-", format = "txt";
    bool loggers = false;  // whether -o file,format is given
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "-o" && i + 1 < argc && !QByteArray(argv[i + 1]).contains(',')) {
            file = argv[++i];
        } else if (arg.startsWith('-') && formats.contains(arg.mid(1))) {
            format = arg.mid(1);
        } else {
            loggers = loggers || (arg == "-o" && i + 1 < argc);
            args.push_back(arg);
        }
    }
    if (!loggers)
        args.insert(args.end(), {"-o", file + ',' + format});
    // Named from the working folder, so that no comma in the root's path
    // splits the logger's argument.
    args.insert(args.end(), {"-o", QByteArray("../") + logName + ",txt"});
    return args;
}

// The exit code of the program, from the way its copy ended and its log:
// 128 + the signal that ended the copy (as a shell gives it); skipStatus
// when the copy ended with 0 and its totals count skipped cases and no
// failed one; else the copy's exit code (Qt Test's count of failed cases),
// but never skipStatus.
int exitCode(int status, const QString& log)
{
    if (!WIFEXITED(status))
        return 128 + WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status) == skipStatus ? 1 : WEXITSTATUS(status);
    QFile file(log);
    QByteArray totals;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Totals: "))
                totals = line;
    static const QRegularExpression skipped(QStringLiteral("^Totals: \\d+ passed, 0 failed, [1-9]\\d* skipped"));
    return skipped.match(QString::fromLatin1(totals)).hasMatch() ? skipStatus : 0;
}

// The process of the copy while it runs, and the signal that asked this
// process to end.
volatile sig_atomic_t copyProcess = 0;
volatile sig_atomic_t endedBy = 0;

// SIGTERM and SIGHUP end the copy at once (passed on as they are, Qt Test
// would first have gdb write the copy's stack for seconds); the folders are
// then removed.
void endCopy(int signal)
{
    endedBy = signal;
    if (copyProcess > 0)
        kill(pid_t(copyProcess), SIGKILL);
}

// Runs a copy of this program with the same arguments in folders made for
// it, and gives its exit code (see exitCode). An interrupt or a quit from
// the terminal reaches the copy, as under system(); SIGTERM and SIGHUP to
// this process end the copy (endCopy); the copy ends with this process.
int runInOwnFolders(int argc, char** argv)
{
    // The ending signals wait until the copy runs, so that the root is
    // never left half made.
    static const int ending[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
    sigset_t endingSet, oldMask;
    sigemptyset(&endingSet);
    for (const int signal : ending)
        sigaddset(&endingSet, signal);
    sigprocmask(SIG_BLOCK, &endingSet, &oldMask);

    const QString temp = QDir::tempPath();
    removeAbandonedRoots(temp);
    QTemporaryDir root(temp + u'/' + QLatin1String(rootName) + QStringLiteral("XXXXXX"));
    if (!root.isValid())
        stop("cannot make a temporary folder in", temp);
    root.setAutoRemove(false);
    const QDir dir(canonical(root.path()));
    const int inUse = markInUse(dir);
    // Other accounts may pass through the root to the temporary folders of
    // the record tests run as root.
    static const std::pair<const char*, mode_t> folders[] = {
        {"program", 0755}, {"work", 0755}, {"floppy", 0755}, {"tmp", 0711}, {"runtime", 0700}};
    for (const auto& [folder, mode] : folders)
        if (mkdir(QFile::encodeName(dir.filePath(QLatin1String(folder))).constData(), mode) != 0)
            stop("cannot make a folder in", dir.path());
    chmod(QFile::encodeName(dir.path()).constData(), 0711);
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
    qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    std::vector<QByteArray> args = copysArguments(argc, argv, programPath);
    std::vector<char*> copysArgv;
    for (QByteArray& arg : args)
        copysArgv.push_back(arg.data());
    copysArgv.push_back(nullptr);

    // Signals this process was started ignoring stay ignored.
    struct sigaction ignore{}, end{}, old[std::size(ending)]{};
    ignore.sa_handler = SIG_IGN;
    end.sa_handler = endCopy;
    for (std::size_t i = 0; i < std::size(ending); ++i) {
        sigaction(ending[i], nullptr, &old[i]);
        if (old[i].sa_handler != SIG_IGN)
            sigaction(ending[i], ending[i] == SIGINT || ending[i] == SIGQUIT ? &ignore : &end, nullptr);
    }
    const auto restoreSignals = [&] {
        for (std::size_t i = 0; i < std::size(ending); ++i)
            sigaction(ending[i], &old[i], nullptr);
    };
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        restoreSignals();
        sigprocmask(SIG_SETMASK, &oldMask, nullptr);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
        if (chdir(workPath.constData()) == 0)
            execv(programPath.constData(), copysArgv.data());
        std::perror("test program: cannot start its copy");
        _exit(127);
    }
    copyProcess = child;
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    // Waits for the copy without reaping it, so that endCopy never aims at
    // a process that took its number.
    siginfo_t ended{};
    while (child > 0 && waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &endingSet, nullptr);
    copyProcess = 0;
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    restoreSignals();
    const int code = endedBy ? 128 + endedBy : exitCode(status, dir.filePath(QLatin1String(logName)));
    removeRoot(dir.path());
    close(inUse);
    if (child < 0)
        stop("cannot start its copy");
    // A signal that came meanwhile now ends this process.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    return code;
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
        return runInOwnFolders(argc, argv);
    leaveOutExcepted(argc, argv, tests);
    return std::nullopt;
}

} // namespace testsupport
