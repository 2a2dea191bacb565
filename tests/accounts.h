#pragma once
// Helpers of the tests of files in folders that several accounts share (the
// record tests and the tests of saving files whole): the accounts of a
// school, taken on in child processes of a test that runs as root, their
// folders and files, and processes that race a test's saves.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

class QTemporaryDir;

namespace accounts {

bool runningAsRoot();

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The entries of a folder, hidden ones included.
QStringList entriesOf(const QString& folder);

// Restores a path's permissions at the end of a scope, so that the temporary
// folder can be removed.
class PermissionsRestorer {
public:
    explicit PermissionsRestorer(const QString& path);
    ~PermissionsRestorer();
    PermissionsRestorer(const PermissionsRestorer&) = delete;
    PermissionsRestorer& operator=(const PermissionsRestorer&) = delete;

private:
    QString m_path;
    QFile::Permissions m_saved;
};

// Takes a capability of root's out of the process's effective set, or puts
// it back (it stays in the permitted set). True when it is done.
bool setCapability(int capability, bool on);
// The capability that lets root write where the permission bits forbid it.
bool setDacOverride(bool on);

// A folder in which no new file can be made, for the life of the object: its
// write bits are cleared, and a test that runs as root gives up the
// capability that would let it write there anyway (as a teacher's read-only
// folder stops a pupil's account).
class LockedFolder {
public:
    explicit LockedFolder(const QString& path);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return m_locked; }

private:
    PermissionsRestorer m_restore;
    bool m_locked = false;
};

// The permission bits of a file, special bits included; -1 when it is missing.
int modeOf(const QString& path);

// The owner, group and permission bits of a file; uid -1 when it is missing.
struct Ownership {
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    int mode = -1;
    bool operator==(const Ownership&) const = default;
};
char* toString(const Ownership& o);
Ownership ownershipOf(const QString& path);

// The blocks of the disk that a file holds, in units of 512 bytes.
qint64 blocksOf(const QString& path);

// The accounts of a school: a teacher, a pupil who shares the class's group
// with the teacher, another pupil, and root.
struct Account {
    uid_t uid;
    gid_t gid;
    QList<gid_t> groups;
};
inline constexpr gid_t classGroup = 3001;
extern const Account teacher, pupil, otherPupil, root;
// The account the test runs as.
Account thisUser();

// "teacher", "pupil", "other pupil", "this user", otherwise root.
Account accountNamed(const QString& name);

// Takes on the account in a child process of a test that runs as root; the
// account the test runs as (and root) is kept as it is.
bool become(const Account& who);

// Runs `work` in a child process and gives its exit code, or 128 + the
// signal that ended it. What the child writes to the descriptor it is given
// comes back in `output`.
int inChild(const std::function<int(int)>& work, QByteArray* output = nullptr);

// The exit code of `child`, or 128 + the signal that ended it; -1 when it is
// still running after `seconds`, when it is killed.
int endOf(pid_t child, int seconds);

// Sets or clears the immutable flag of a file or folder; true when done.
bool setImmutable(const QString& path, bool on);

void setOwnership(const QString& path, const Account& owner, gid_t group, int mode);
// Makes a folder with the given owner, group and mode.
void makeFolder(const QString& path, const Account& owner, gid_t group, int mode);

// Runs a program to its end; true when it exited with 0.
bool run(const QString& program, const QStringList& arguments);

// Makes the folder `top` passable for every account.
void letEveryonePass(const QTemporaryDir& top);

// Makes the sheet folder "date" in `top`, passable for every account: the
// class's (the teacher's, 2775), root's (0755), a sticky one (root's, 1777),
// the pupil's own (0755), this user's own (0755) or one that another pupil
// made (0755). Gives its path.
QString makeSheetFolder(const QTemporaryDir& top, const QString& kind);

// A process of another account that takes `step` over and over, from when
// the object is made until it is stopped; a step that fails ends it.
class Rival {
public:
    Rival(const Account& who, const std::function<bool()>& step);
    ~Rival() { stop(); }
    Rival(const Rival&) = delete;
    Rival& operator=(const Rival&) = delete;

    // Gives 0 when no step failed.
    int stop();

private:
    void* m_memory;
    pid_t m_child = -1;
};

// Holds the lock of `file` in a child process as `who`, from when it
// returns to the end of the object: a reader's lock, or that of a save
// stopped (SIGSTOP) while it writes.
class LockHolder {
public:
    LockHolder(const QString& file, const Account& who, bool stopped);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

} // namespace accounts
