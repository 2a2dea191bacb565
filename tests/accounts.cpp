/*
 * Helpers for tests that act as several users at once: they read, write and inspect files, switch
 * a forked child to one of the fixed test accounts, and set up shared folders of each kind the
 * saving code handles. inChild, Rival and LockHolder each fork, and each child drops to its
 * account with become() before it does anything. Rival keeps repeating a step until stop() raises
 * a flag in memory shared with the child, and LockHolder holds a file's flock until it is
 * destroyed. LockedFolder and PermissionsRestorer put a folder's mode back when they go out of
 * scope.
 */
#include "accounts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace accounts {

bool runningAsRoot()
{
    return geteuid() == 0;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes, so that a file that cannot be read never compares equal to
    // an empty expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

PermissionsRestorer::PermissionsRestorer(const QString& path) : m_path(path), m_saved(QFile::permissions(path)) {}

PermissionsRestorer::~PermissionsRestorer()
{
    QFile::setPermissions(m_path, m_saved);
}

bool setCapability(int capability, bool on)
{
    // Works on the calling thread's sets (pid 0) and changes only data[0], so the capability
    // number must be below 32.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= 1u << capability;
    else
        data[0].effective &= ~(1u << capability);
    return syscall(SYS_capset, &header, data) == 0;
}

bool setDacOverride(bool on)
{
    return setCapability(CAP_DAC_OVERRIDE, on);
}

LockedFolder::LockedFolder(const QString& path) : m_restore(path)
{
    // Keeps read and search bits but drops every write bit. Root ignores mode bits while it has
    // CAP_DAC_OVERRIDE, so it also loses that; m_locked is true only when both steps succeed.
    m_locked = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                               | QFile::ReadOther | QFile::ExeOther)
               && (!runningAsRoot() || setDacOverride(false));
}

LockedFolder::~LockedFolder()
{
    // The body runs before m_restore's destructor, so the capability comes back first and the old
    // mode is restored after it.
    if (runningAsRoot())
        setDacOverride(true);
}

int modeOf(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

char* toString(const Ownership& o)
{
    // QTest frees the string it gets from toString; qstrdup allocates it. The mode is printed in
    // octal, so uid 2002, gid 2002 and mode 0644 give "2002:2002 644".
    return qstrdup(QByteArray::number(int(o.uid)) + ":" + QByteArray::number(int(o.gid)) + " "
                   + QByteArray::number(o.mode, 8));
}

Ownership ownershipOf(const QString& path)
{
    struct stat st{};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_uid, st.st_gid, int(st.st_mode & 07777)};
}

qint64 blocksOf(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) : -1;
}

const Account teacher{2001, 2001, {2001, classGroup}};
const Account pupil{2002, 2002, {2002, classGroup}};
const Account otherPupil{2003, 2003, {2003, classGroup}};
const Account root{0, 0, {0}};

Account thisUser()
{
    return {geteuid(), getegid(), {getegid()}};
}

Account accountNamed(const QString& name)
{
    if (name == u"this user")
        return thisUser();
    return name == u"teacher" ? teacher : name == u"pupil" ? pupil : name == u"other pupil" ? otherPupil : root;
}

bool become(const Account& who)
{
    // No switch for root or for the current user. Groups are set before the uid because, once the
    // uid is dropped, the process may no longer change its groups.
    if (who.uid == 0 || who.uid == geteuid())
        return true;
    return setgroups(size_t(who.groups.size()), who.groups.constData()) == 0
           && setresgid(who.gid, who.gid, who.gid) == 0 && setresuid(who.uid, who.uid, who.uid) == 0;
}

int inChild(const std::function<int(int)>& work, QByteArray* output)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // _exit skips atexit handlers and destructors copied from the parent; work gets the pipe's
        // write end.
        _exit(work(pipeFds[1]));
    }
    // The parent closes its own write end so that read sees end of file once the child closes its
    // end. It reads everything before waitpid, so a child that fills the pipe cannot block.
    close(pipeFds[1]);
    QByteArray text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (output)
        *output = text;
    // A child ended by a signal gives 128 plus the signal, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int endOf(pid_t child, int seconds)
{
    // Polls every tenth of a second, seconds * 10 times. Past the deadline it kills and reaps the
    // child and gives -1, which no exit status can equal.
    for (int tenths = 0; tenths < seconds * 10; ++tenths) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

bool setImmutable(const QString& path, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Reports success only when both the read and the write of the flags succeed.
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

void setOwnership(const QString& path, const Account& owner, gid_t group, int mode)
{
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(chown(name.constData(), owner.uid, group), 0);
    // chmod comes after chown, so the mode given is the one that stays whatever chown changed.
    QCOMPARE(chmod(name.constData(), mode_t(mode)), 0);
}

void makeFolder(const QString& path, const Account& owner, gid_t group, int mode)
{
    QVERIFY(QDir().mkdir(path));
    setOwnership(path, owner, group, mode);
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void letEveryonePass(const QTemporaryDir& top)
{
    // Others get the search bit so that the other accounts can reach the folders made inside the
    // test's folder.
    QVERIFY(QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFile::ExeOther));
}

QString makeSheetFolder(const QTemporaryDir& top, const QString& kind)
{
    letEveryonePass(top);
    const QString dir = top.filePath(u"date"_qs);
    if (kind == u"class")
        makeFolder(dir, teacher, classGroup, 02775);
    else if (kind == u"root's")
        makeFolder(dir, root, 0, 0755);
    else if (kind == u"sticky")
        makeFolder(dir, root, 0, 01777);
    else if (kind == u"pupil's")
        makeFolder(dir, pupil, pupil.gid, 0755);
    else if (kind == u"this user's")
        makeFolder(dir, thisUser(), thisUser().gid, 0755);
    else
        makeFolder(dir, otherPupil, otherPupil.gid, 0755);
    return dir;
}

Rival::Rival(const Account& who, const std::function<bool()>& step)
{
    // A shared anonymous mapping, so the flag the parent stores after fork is seen by the child.
    m_memory = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (m_memory == MAP_FAILED)
        return;
    auto* stopped = new (m_memory) std::atomic<int>(0);
    m_child = fork();
    if (m_child == 0) {
        if (!become(who))
            _exit(99);
        // The child exits with 99 when it cannot become the account, 1 when a step fails, and 0
        // once it is stopped. A step in progress runs to its end.
        while (!stopped->load())
            if (!step())
                _exit(1);
        _exit(0);
    }
}

int Rival::stop()
{
    int status = -1;
    if (m_child > 0) {
        // std::exchange makes a second stop() wait for nothing and give -1.
        static_cast<std::atomic<int>*>(m_memory)->store(1);
        waitpid(std::exchange(m_child, -1), &status, 0);
    }
    if (m_memory != MAP_FAILED)
        munmap(std::exchange(m_memory, MAP_FAILED), sizeof(std::atomic<int>));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LockHolder::LockHolder(const QString& file, const Account& who, bool stopped)
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    m_child = fork();
    if (m_child == 0) {
        // The byte is written only after flock succeeds, so a constructor that reads it returns
        // with the lock held. With `stopped`, the child then stops itself while still holding the
        // lock.
        const int fd = become(who) ? open(QFile::encodeName(file).constData(), stopped ? O_WRONLY : O_RDONLY) : -1;
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1)
            _exit(99);
        if (stopped)
            raise(SIGSTOP);
        for (;;)
            pause();
    }
    close(ready[1]);
    char c;
    // A child that failed exits without writing, which closes its write end, so read gives 0 and
    // m_holding stays false.
    m_holding = m_child > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
}

LockHolder::~LockHolder()
{
    if (m_child > 0) {
        // SIGKILL also ends a stopped child; its lock goes with its descriptor when it dies.
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
}

} // namespace accounts
