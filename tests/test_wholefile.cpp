// Saving a file whole in shared folders (platform/wholefile.h): failed saves,
// permissions, owners and full disks, interrupted saves, two saves at once,
// the wait for the lock, new content and new files, leftovers, links and
// sheet folders that others plant or swap, access lists and second names, a
// FAT stick.

#include "platform/wholefile.h"
#include "main/records.h"
#include "accounts.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace accounts;
namespace wholefile = platform::wholefile;

namespace {

// How a save ended, also as a child process's exit code.
enum SaveEnd { Saved = 0, CannotCreate = 1, WriteFailed = 2 };

int saveEnd(const QString& path, const QByteArray& data)
{
    switch (wholefile::save(QFile::encodeName(path), data)) {
    case wholefile::Saved::done:
        return Saved;
    case wholefile::Saved::cannotCreate:
        return CannotCreate;
    case wholefile::Saved::cannotWrite:
        return WriteFailed;
    }
    return -1;
}

// The bytes of a sheet of 200 lines, the first one telling its date and
// time, and a line of `furtherBytes` bytes "f" after them. Contents of the
// same length, and a longer one.
QByteArray sheetBytes(const QByteArray& date, int seconds, int furtherBytes)
{
    return date + "\t" + QByteArray::number(seconds) + "\r\n" + QByteArray("\x81\x9F\x81\x9F\r\n").repeated(199)
           + QByteArray(furtherBytes, 'f') + "\r\n";
}

// The content that the end of a run saves.
const QByteArray aRun = sheetBytes("2024/05/06", 83, 0);

// An access list as the system keeps it (system.posix_acl_access): the
// mode's owner, group and other bits, and read and write for `user`.
QByteArray accessListWith(uid_t user, int mode)
{
    QByteArray acl;
    const auto add = [&acl](quint16 tag, int perm, quint32 id) {
        const quint16 t = qToLittleEndian(tag), p = qToLittleEndian(quint16(perm));
        const quint32 i = qToLittleEndian(id);
        acl.append(reinterpret_cast<const char*>(&t), 2).append(reinterpret_cast<const char*>(&p), 2)
            .append(reinterpret_cast<const char*>(&i), 4);
    };
    const quint32 version = qToLittleEndian(quint32(2));
    acl.append(reinterpret_cast<const char*>(&version), 4);
    add(0x01, (mode >> 6) & 7, quint32(-1)); // the owner
    add(0x02, 6, user);                      // the named user
    add(0x04, (mode >> 3) & 7, quint32(-1)); // the owning group
    add(0x10, 6, quint32(-1));               // the mask
    add(0x20, mode & 7, quint32(-1));        // others
    return acl;
}

// The extended attributes of a file, by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t n = llistxattr(name.constData(), names.data(), size_t(names.size()));
    QMap<QByteArray, QByteArray> result;
    for (const QByteArray& attribute : names.left(std::max<ssize_t>(n, 0)).split('\0')) {
        if (attribute.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size = lgetxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        result.insert(attribute, value.left(std::max<ssize_t>(size, 0)));
    }
    return result;
}

// A copy of record_saver (tests/record_saver.cpp), a process set up as the
// program is, in `folder`, where any account may run it; made once.
QString copyOfSaver(const QString& folder)
{
    const QString saver = folder + u"/record_saver"_qs;
    if (!QFile::exists(saver)
        && (!QFile::copy(QStringLiteral(HM_RECORD_SAVER), saver)
            || !QFile::setPermissions(saver, QFile::permissions(saver) | QFile::ExeOther | QFile::ReadOther)))
        return QString();
    return saver;
}

// Starts `saver` as `who`, started ignoring the signals `ignored`, saving
// the contents of the files `first` and `second` to `sheet` in turn. Gives
// its process id; `ready` gets a byte each time it has saved both contents.
pid_t startSaver(const QString& saver, const Account& who, const QString& sheet, const QString& first,
                 const QString& second, int* ready, const QList<int>& ignored = {})
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        for (const int signal : ignored)
            std::signal(signal, SIG_IGN);
        if (become(who))
            execl(QFile::encodeName(saver).constData(), "record_saver", QFile::encodeName(sheet).constData(),
                  QFile::encodeName(first).constData(), QFile::encodeName(second).constData(), nullptr);
        _exit(99);
    }
    close(pipeFds[1]);
    *ready = pipeFds[0];
    return child;
}

// Starts record_saver as `who` in `top`, saving the bytes of the files
// `first` and `second` (made readable by every account) to `sheet` in turn.
pid_t startSaverIn(const QTemporaryDir& top, const Account& who, const QString& sheet, const QByteArray& first,
                   const QByteArray& second, int* ready, const QList<int>& ignored = {})
{
    const QString saver = copyOfSaver(top.path());
    const QString contents[2] = {top.filePath(u"first content"_qs), top.filePath(u"second content"_qs)};
    for (int i = 0; i < 2; ++i) {
        QFile file(contents[i]);
        if (!file.open(QIODevice::WriteOnly) || file.write(i ? second : first) != (i ? second : first).size()
            || !file.setPermissions(file.permissions() | QFile::ReadOther))
            return -1;
    }
    return saver.isEmpty() ? -1 : startSaver(saver, who, sheet, contents[0], contents[1], ready, ignored);
}

const QByteArray notesContent = "my notes\n";
const QByteArray diaryContent = "my diary\n";

// The pupil's files at which links that others plant aim: the notes in the
// pupil's home (0755), and the diary in a private folder of the pupil's
// (0700) that nobody else may enter.
struct PupilsFiles {
    QString notes;
    QString diary;
};

// Makes `top` passable for every account and the pupil's home in it,
// holding the pupil's notes and private folder.
PupilsFiles makePupilsFiles(const QTemporaryDir& top)
{
    letEveryonePass(top);
    const QString home = top.filePath(u"home"_qs);
    makeFolder(home, pupil, pupil.gid, 0755);
    const PupilsFiles files{home + u"/notes.txt"_qs, home + u"/private/diary.txt"_qs};
    writeFile(files.notes, notesContent);
    setOwnership(files.notes, pupil, pupil.gid, 0644);
    makeFolder(home + u"/private"_qs, pupil, pupil.gid, 0700);
    writeFile(files.diary, diaryContent);
    setOwnership(files.diary, pupil, pupil.gid, 0600);
    return files;
}

// Whether the listing of `dir` as `who` offers the regular file `name`.
bool listedFor(const Account& who, const QString& dir, const QString& name)
{
    return inChild([&](int) {
               if (!become(who))
                   return 99;
               for (const wholefile::Entry& entry : wholefile::list(QFile::encodeName(dir)))
                   if (entry.name == QFile::encodeName(name) && S_ISREG(entry.status.st_mode))
                       return 0;
               return 1;
           })
           == 0;
}

// What the pupil sees of the file `name` in the sheet folder `dir` and how
// the record of a run is then saved to it: Saved when it is listed before
// Start and saved at the run's end; CannotCreate when it is not listed and
// the save reports the file that cannot be created (anything else fails the
// test). The folder's entries are as they were either way.
int pupilSeesAndSaves(const QString& dir, const QString& name)
{
    const QStringList before = entriesOf(dir);
    const bool isListed = listedFor(pupil, dir, name);
    const int end = inChild([&](int) { return become(pupil) ? saveEnd(dir + u'/' + name, aRun) : 99; });
    if (entriesOf(dir) != before)
        return -1;
    if (isListed && end == Saved)
        return Saved;
    return !isListed && end == CannotCreate ? CannotCreate : -1;
}

// Watches the folder `dir` from a thread of its own, from when it is made
// until it is stopped, calling `seen` with the name of each file of it that
// is made, written or changed, and the folder held open.
class FolderWatch {
public:
    FolderWatch(const QString& dir, std::function<void(int, const char*)> seen)
    {
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_dir = open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_watching = m_inotify >= 0 && m_dir >= 0
                     && inotify_add_watch(m_inotify, QFile::encodeName(dir).constData(),
                                          IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)
                            >= 0;
        if (!m_watching)
            return;
        m_thread = std::thread([this, seen] {
            alignas(inotify_event) char events[64 * 1024];
            while (!m_stop.load()) {
                pollfd wait{m_inotify, POLLIN, 0};
                if (poll(&wait, 1, 20) <= 0)
                    continue;
                const ssize_t n = read(m_inotify, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->len > 0)
                        seen(m_dir, event->name);
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
        });
    }
    ~FolderWatch()
    {
        stop();
        if (m_inotify >= 0)
            close(m_inotify);
        if (m_dir >= 0)
            close(m_dir);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool watching() const { return m_watching; }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_inotify = -1;
    int m_dir = -1;
    bool m_watching = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool isNewFileName(const char* name)
{
    return std::strncmp(name, ".hyakumasu-", 11) == 0;
}

// Puts leftovers of ended saves of this user's, `mine`, in `dir`, beside
// files that no save may take: another program's, under a like name, and
// names only like the program's own; `kept` are further files, made by the
// caller, that must stay. Two saves follow: during the first one a save
// still writing the second of `mine` holds its lock, which keeps it.
void savesRemoveOnlyTheirLeftovers(const QTemporaryDir& dir, const QStringList& kept)
{
    const QStringList mine{u".hyakumasu-Ab12Cd.tmp"_qs, u".hyakumasu-Ef34Gh.tmp"_qs},
        others = QStringList{u".draft1.tmp"_qs, u"notes.tmp"_qs, u".hyakumasu-Mn78Op.tmp.txt"_qs,
                             u".hyakumasu-Qr9.tmp"_qs}
                 + kept;
    for (const QString& name : mine + others)
        if (!kept.contains(name))
            writeFile(dir.filePath(name), "part of a sheet");
    std::optional<LockHolder> writing;
    writing.emplace(dir.filePath(mine[1]), thisUser(), false);
    QVERIFY(writing->holding());

    QCOMPARE(saveEnd(dir.filePath(u"sheet.txt"_qs), aRun), int(Saved));
    QStringList left = entriesOf(dir.path());
    left.sort();
    QStringList expected = QStringList{mine[1], u"sheet.txt"_qs} + others;
    expected.sort();
    QCOMPARE(left, expected);

    writing.reset(); // the save ends
    QCOMPARE(saveEnd(dir.filePath(u"sheet.txt"_qs), aRun), int(Saved));
    left = entriesOf(dir.path());
    left.sort();
    expected.removeOne(mine[1]);
    QCOMPARE(left, expected);
}

} // namespace

class TestWholefile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void saveFollowsTheSheetsPermissions_data();
    void saveFollowsTheSheetsPermissions();
    void saveKeepsTheSheetWholeAndItsOwners_data();
    void saveKeepsTheSheetWholeAndItsOwners();
    void interruptedSaveInPlaceLeavesOneWholeContent_data();
    void interruptedSaveInPlaceLeavesOneWholeContent();
    void twoSavesAtOnceLeaveTheLaterWhole_data();
    void twoSavesAtOnceLeaveTheLaterWhole();
    void aLockThatDoesNotComeFailsTheSave_data();
    void aLockThatDoesNotComeFailsTheSave();
    void aLockOfAnotherAccountThatDoesNotComeFailsTheSave_data();
    void aLockOfAnotherAccountThatDoesNotComeFailsTheSave();
    void aSheetReplacedWhileLockedEndsTheWaitInTime();
    void signalsIgnoredAtStartStayIgnored();
    void newFileNeverHasRightsForOthers();
    void newContentIsNeverReadableByOthers();
    void newSheetsAppearOnlyWhole();
    void aFileThatAppearsMeanwhileIsKept();
    void leftoversOfEndedSavesAreRemoved();
    void leftoversOfOtherAccountsAreKept();
    void linksAreFollowedOnlyWhereNobodyElseWrites_data();
    void linksAreFollowedOnlyWhereNobodyElseWrites();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void plantedSheetFoldersAreNotFollowed_data();
    void plantedSheetFoldersAreNotFollowed();
    void swappedLinksAreNeverFollowed();
    void saveKeepsAccessListsAndNames_data();
    void saveKeepsAccessListsAndNames();
    void savesOnFatStickThroughFuse_data();
    void savesOnFatStickThroughFuse();

private:
    void lockColumns();
    void checkALockThatDoesNotCome();

    // Whether the test may mount file systems of its own; they live in its
    // own mount namespace and go with it.
    bool m_canMount = false;
};

void TestWholefile::initTestCase()
{
    m_canMount = runningAsRoot() && unshare(CLONE_NEWNS) == 0
                 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestWholefile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << u"missing folder"_qs;
    QTest::newRow("folder is a file") << u"folder is a file"_qs;
    QTest::newRow("path is a folder") << u"path is a folder"_qs;
    QTest::newRow("name too long") << u"name too long"_qs;
}

void TestWholefile::failedSaveKeepsOldFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString sub = dir.filePath(u"sub"_qs);
    const QByteArray oldContent = "old\r\n";
    QString target = sub + u"/sheet.txt"_qs;

    if (kind == u"missing folder") {
        // nothing to prepare
    } else if (kind == u"folder is a file") {
        writeFile(sub, oldContent);
    } else if (kind == u"path is a folder") {
        QVERIFY(QDir().mkpath(target));
    } else {
        // More than the 255 bytes a file name may have here.
        QVERIFY(QDir().mkpath(sub));
        target = sub + u'/' + QString(300, u'x') + u".txt"_qs;
    }

    QCOMPARE(saveEnd(target, aRun), int(CannotCreate));

    if (kind == u"folder is a file")
        QCOMPARE(readFile(sub), oldContent);
    else if (kind == u"path is a folder")
        QVERIFY(QFileInfo(target).isDir());
    else if (kind == u"missing folder")
        QVERIFY(!QFileInfo::exists(sub));
    if (QFileInfo(sub).isDir())
        QCOMPARE(entriesOf(sub), kind == u"path is a folder" ? QStringList{u"sheet.txt"_qs} : QStringList());
}

void TestWholefile::failedWriteKeepsOldFile_data()
{
    // A file-size limit makes the write fail: it is checked before anything
    // is written, so that it fails as a write failure whether SIGXFSZ, which
    // a write past the limit raises, is ignored or ends the program.
    QTest::addColumn<bool>("existing"); // the sheet is replaced; otherwise a new one is made
    QTest::addColumn<bool>("ignored");  // SIGXFSZ
    QTest::newRow("replaced, SIGXFSZ ignored") << true << true;
    QTest::newRow("replaced, SIGXFSZ ending the program") << true << false;
    QTest::newRow("new sheet, SIGXFSZ ignored") << false << true;
    QTest::newRow("new sheet, SIGXFSZ ending the program") << false << false;
}

void TestWholefile::failedWriteKeepsOldFile()
{
    QFETCH(bool, existing);
    QFETCH(bool, ignored);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"limited.txt"_qs);
    const QByteArray oldContent = "old\r\n";
    if (existing)
        writeFile(sheet, oldContent);
    const int end = inChild([&](int) {
        std::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 99;
        return saveEnd(sheet, sheetBytes("2024/05/06", 84, 5000));
    });
    QCOMPARE(end, int(WriteFailed));
    if (existing)
        QCOMPARE(readFile(sheet), oldContent);
    QCOMPARE(entriesOf(dir.path()), existing ? QStringList{u"limited.txt"_qs} : QStringList());
}

void TestWholefile::saveFollowsTheSheetsPermissions_data()
{
    QTest::addColumn<int>("oldMode");    // -1: no sheet yet
    QTest::addColumn<bool>("lockFolder"); // no new file can be made in the folder
    QTest::addColumn<bool>("saved");      // otherwise refused as a file that cannot be created
    QTest::newRow("writable sheet") << 0644 << false << true;
    QTest::newRow("group-writable sheet") << 0664 << false << true;
    QTest::newRow("sheet with the set-group-id bit") << 02664 << false << true;
    QTest::newRow("read-only sheet") << 0444 << false << false;
    QTest::newRow("read-only for its owner only") << 0466 << false << false;
    QTest::newRow("new sheet") << -1 << false << true;
    QTest::newRow("writable sheet, read-only folder") << 0644 << true << true;
    QTest::newRow("group-writable sheet, read-only folder") << 0664 << true << true;
    QTest::newRow("read-only sheet, read-only folder") << 0444 << true << false;
    QTest::newRow("new sheet, read-only folder") << -1 << true << false;
}

void TestWholefile::saveFollowsTheSheetsPermissions()
{
    QFETCH(int, oldMode);
    QFETCH(bool, lockFolder);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"sheet.txt"_qs);
    // Longer than the new content, so that a file written in place shows
    // whether it was cut to its new length.
    const QByteArray oldContent = sheetBytes("2024/05/05", 82, 5000);
    if (oldMode >= 0) {
        writeFile(sheet, oldContent);
        QCOMPARE(chmod(QFile::encodeName(sheet).constData(), mode_t(oldMode)), 0);
    }
    // The umask has no say in the mode of a sheet that is replaced.
    const mode_t savedUmask = umask(077);
    const auto restoreUmask = qScopeGuard([&] { umask(savedUmask); });
    std::optional<LockedFolder> lock;
    if (lockFolder) {
        lock.emplace(dir.path());
        QVERIFY(lock->locked());
    }

    // The listing offers exactly the sheets that can be saved.
    QCOMPARE(records::listGradeSheets(dir.path()).contains(u"sheet"_qs), oldMode >= 0 && saved);

    const int end = saveEnd(sheet, aRun);
    lock.reset();

    if (saved) {
        QCOMPARE(end, int(Saved));
        QCOMPARE(readFile(sheet), aRun);
        QCOMPARE(modeOf(sheet), oldMode >= 0 ? oldMode : 0600);
    } else {
        QCOMPARE(end, int(CannotCreate));
        if (oldMode >= 0)
            QCOMPARE(readFile(sheet), oldContent);
        QCOMPARE(modeOf(sheet), oldMode);
    }
    QCOMPARE(entriesOf(dir.path()), oldMode >= 0 || saved ? QStringList{u"sheet.txt"_qs} : QStringList());
}

void TestWholefile::saveKeepsTheSheetWholeAndItsOwners_data()
{
    QTest::addColumn<QString>("folder");  // root (0755), class (teacher's, 2775), sticky (1777), immutable,
                                          // full (tmpfs), nearly full ext4
    QTest::addColumn<QString>("owner");   // of the sheet; empty: a new sheet
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("saver");   // root, root without CAP_FOWNER, pupil
    QTest::addColumn<int>("nameBytes");   // of the sheet's file name; 0: "sheet.txt"
    QTest::addColumn<int>("sizeLimit");   // the saver's file-size limit; 0: none
    QTest::addColumn<bool>("grows");      // the new content needs more room than the old
    QTest::addColumn<int>("end");

    QTest::newRow("pupil's sheet in root's folder, saved by the pupil")
        << "root" << "pupil" << 0644 << "pupil" << 0 << 0 << true << int(Saved);
    QTest::newRow("pupil's sheet, saved by root")
        << "root" << "pupil" << 0644 << "root" << 0 << 0 << true << int(Saved);
    QTest::newRow("teacher's group-shared sheet in root's folder, saved by a pupil")
        << "root" << "teacher" << 0664 << "pupil" << 0 << 0 << true << int(Saved);
    QTest::newRow("teacher's group-shared sheet in the class's folder, saved by a pupil")
        << "class" << "teacher" << 0664 << "pupil" << 0 << 0 << true << int(Saved);
    QTest::newRow("set-group-id sheet of the class, saved by root")
        << "root" << "teacher" << 02664 << "root" << 0 << 0 << true << int(Saved);
    QTest::newRow("sticky folder, teacher's group-shared sheet, saved by a pupil")
        << "sticky" << "teacher" << 0664 << "pupil" << 0 << 0 << true << int(Saved);
    QTest::newRow("sticky folder, teacher's sheet, saved by root without CAP_FOWNER")
        << "sticky" << "teacher" << 0644 << "root without CAP_FOWNER" << 0 << 0 << true << int(Saved);
    QTest::newRow("immutable folder") << "immutable" << "root" << 0644 << "root" << 0 << 0 << true << int(Saved);
    QTest::newRow("new sheet, 251-byte name") << "root" << "" << 0 << "root" << 251 << 0 << true << int(Saved);
    QTest::newRow("sheet with a 255-byte name") << "root" << "root" << 0644 << "root" << 255 << 0 << true << int(Saved);
    QTest::newRow("pupil's sheet with a 255-byte name, saved by the pupil")
        << "root" << "pupil" << 0644 << "pupil" << 255 << 0 << true << int(Saved);
    QTest::newRow("file-size limit, replaced") << "root" << "root" << 0644 << "root" << 0 << 2000 << true
                                               << int(WriteFailed);
    QTest::newRow("file-size limit, written in place") << "root" << "pupil" << 0644 << "pupil" << 0 << 2000 << true
                                                       << int(WriteFailed);
    QTest::newRow("full disk, replaced") << "full" << "root" << 0644 << "root" << 0 << 0 << true << int(WriteFailed);
    QTest::newRow("full disk, written in place") << "full" << "pupil" << 0644 << "pupil" << 0 << 0 << true
                                                 << int(WriteFailed);
    QTest::newRow("full disk, written in place in the room it has")
        << "full" << "pupil" << 0644 << "pupil" << 0 << 0 << false << int(Saved);
    // ext4 keeps the part of a reservation that it could make.
    QTest::newRow("ext4 with two blocks free, written in place")
        << "nearly full ext4" << "pupil" << 0644 << "pupil" << 0 << 0 << true << int(WriteFailed);
}

void TestWholefile::saveKeepsTheSheetWholeAndItsOwners()
{
    QFETCH(QString, folder);
    QFETCH(QString, owner);
    QFETCH(int, mode);
    QFETCH(QString, saver);
    QFETCH(int, nameBytes);
    QFETCH(int, sizeLimit);
    QFETCH(bool, grows);
    QFETCH(int, end);
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    if ((folder == u"full" || folder == u"nearly full ext4") && !m_canMount)
        QSKIP("no file system of a small size can be mounted here");

    QTemporaryDir top;
    QVERIFY(QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFile::ExeOther | QFile::ExeGroup));
    const QString dir = top.filePath(u"date"_qs);
    QVERIFY(QDir().mkdir(dir));
    std::optional<QScopeGuard<std::function<void()>>> undo;
    if (folder == u"full") {
        QCOMPARE(mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k,mode=0755"), 0);
        undo.emplace([dir] { umount2(QFile::encodeName(dir).constData(), MNT_DETACH); });
    } else if (folder == u"nearly full ext4") {
        const QString image = top.filePath(u"ext4.img"_qs);
        QVERIFY(QFile(image).open(QIODevice::WriteOnly) && QFile::resize(image, 4 << 20));
        if (!run(u"mkfs.ext4"_qs, {u"-q"_qs, u"-F"_qs, u"-b"_qs, u"4096"_qs, u"-m"_qs, u"0"_qs, u"-O"_qs,
                                   u"^has_journal"_qs, image}))
            QSKIP("mkfs.ext4 cannot make a file system here");
        if (!run(u"mount"_qs, {u"-o"_qs, u"loop"_qs, image, dir}))
            QSKIP("no loop device can be mounted here");
        undo.emplace([dir] { umount2(QFile::encodeName(dir).constData(), MNT_DETACH); });
        setOwnership(dir, root, 0, 0755);
    } else if (folder == u"class") {
        setOwnership(dir, teacher, classGroup, 02775);
    } else if (folder == u"sticky") {
        setOwnership(dir, root, 0, 01777);
    } else {
        setOwnership(dir, root, 0, 0755);
    }

    const QString name = nameBytes ? QString(nameBytes - 4, u'a') + u".txt"_qs : u"sheet.txt"_qs;
    const QString sheet = dir + u'/' + name;
    const QByteArray oldContent = sheetBytes("2024/05/05", 83, 100);
    const QByteArray newContent = sheetBytes("2024/05/06", 84, grows ? 12000 : 100);
    Ownership before{saver == u"pupil" ? pupil.uid : 0, saver == u"pupil" ? pupil.gid : 0, 0644};
    if (!owner.isEmpty()) {
        writeFile(sheet, oldContent);
        before = {accountNamed(owner).uid, owner == u"root" ? 0 : classGroup, mode};
        setOwnership(sheet, accountNamed(owner), before.gid, mode);
    }
    if (folder == u"full" || folder == u"nearly full ext4") {
        // Fills the file system up to its last block, or up to its last two.
        QFile filler(dir + u"/filler"_qs);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'z');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        if (folder == u"nearly full ext4")
            QVERIFY(QFile::resize(filler.fileName(), QFileInfo(filler).size() / 4096 * 4096 - 2 * 4096));
    } else if (folder == u"immutable") {
        QVERIFY(setImmutable(dir, true));
        undo.emplace([dir] { setImmutable(dir, false); });
    }

    const qint64 blocksBefore = blocksOf(sheet);
    const int ended = inChild([&](int) {
        if (saver == u"root without CAP_FOWNER" && !setCapability(CAP_FOWNER, false))
            return 99;
        if (!become(accountNamed(saver)))
            return 99;
        umask(022);
        std::signal(SIGXFSZ, SIG_IGN);
        if (sizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(sizeLimit);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        return saveEnd(sheet, newContent);
    });

    QCOMPARE(ended, end);
    QCOMPARE(readFile(sheet), end == Saved ? newContent : oldContent);
    QCOMPARE(ownershipOf(sheet), before);
    // A failed save takes no room on the disk.
    if (end != Saved)
        QCOMPARE(blocksOf(sheet), blocksBefore);
    QStringList entries = entriesOf(dir);
    for (const QString& made : {u"filler"_qs, u"lost+found"_qs})
        entries.removeAll(made);
    QCOMPARE(entries, QStringList{name});
}

void TestWholefile::interruptedSaveInPlaceLeavesOneWholeContent_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("furtherBytes"); // of the two contents saved in turn
    QTest::addColumn<int>("moreBytes");
    QTest::addColumn<int>("rounds");
    // Held back in every thread until the file is whole.
    QTest::newRow("SIGTERM, sheet of 2 MB") << int(SIGTERM) << 2000000 << 500000 << 20;
    QTest::newRow("SIGHUP, sheet of 2 MB") << int(SIGHUP) << 2000000 << 500000 << 5;
    // A SIGKILL can cut a write only between pages; a sheet fits in one.
    QTest::newRow("SIGKILL, sheet of one page") << int(SIGKILL) << 100 << 20 << 40;
}

void TestWholefile::interruptedSaveInPlaceLeavesOneWholeContent()
{
    QFETCH(int, signal);
    QFETCH(int, furtherBytes);
    QFETCH(int, moreBytes);
    QFETCH(int, rounds);
    if (!runningAsRoot())
        QSKIP("a pupil's sheet in a folder of root's needs a test run as root");
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, u"root's"_qs);
    const QString sheet = dir + u"/sheet.txt"_qs;
    // The two contents differ all through and in length.
    const QByteArray shorter = sheetBytes("2024/05/05", 83, furtherBytes).replace('f', 's');
    const QByteArray longer = sheetBytes("2024/05/06", 84, furtherBytes + moreBytes).replace('f', 'l');
    writeFile(sheet, shorter);
    setOwnership(sheet, pupil, pupil.gid, 0644);

    QRandomGenerator random(17);
    for (int round = 0; round < rounds; ++round) {
        int ready = -1;
        const pid_t saving = startSaverIn(top, pupil, sheet, shorter, longer, &ready);
        QVERIFY(saving > 0);
        const auto closeReady = qScopeGuard([ready] { close(ready); });
        char c;
        QCOMPARE(read(ready, &c, 1), ssize_t(1));
        // Somewhere in the following saves.
        usleep(useconds_t(random.bounded(signal == SIGKILL ? 2000 : 20000)));
        kill(saving, signal);
        int status = 0;
        waitpid(saving, &status, 0);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == signal, qPrintable(QString::number(status)));

        const QByteArray now = readFile(sheet);
        if (signal == SIGKILL && now.size() == longer.size() && now.startsWith(shorter)) {
            // Killed between the write and the cut: the old bytes past the
            // new length follow the whole new content.
            QCOMPARE(now.mid(shorter.size()), longer.mid(shorter.size()));
        } else {
            QVERIFY2(now == shorter || now == longer,
                     qPrintable(u"round %1: %2 bytes"_qs.arg(round).arg(now.size())));
        }
        QCOMPARE(ownershipOf(sheet), (Ownership{pupil.uid, pupil.gid, 0644}));
        QCOMPARE(entriesOf(dir), QStringList{u"sheet.txt"_qs});
    }
}

void TestWholefile::twoSavesAtOnceLeaveTheLaterWhole_data()
{
    // Where the sheet lies: in a folder of root's, where both pupils write it
    // in place, or in the class's folder, where its owner replaces it by a
    // new file and the other pupil, who cannot give a new file its owner,
    // writes it in place.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("spread"); // the most by which either starts later, in microseconds
    // Either may come first, by up to the time a save takes to write, or in
    // place, by up to the time a replacement takes to be flushed.
    QTest::newRow("both in place") << "root's" << 4000;
    QTest::newRow("one replacing, one in place") << "class" << 30000;
}

void TestWholefile::twoSavesAtOnceLeaveTheLaterWhole()
{
    // Two pupils finishing a run into one sheet at the same moment: the
    // saves come one after the other, and the sheet holds the later one's
    // content, whole; neither is lost in a file that no longer has the name.
    QFETCH(QString, folder);
    QFETCH(int, spread);
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, folder);
    const QString sheet = dir + u"/sheet.txt"_qs;
    const QByteArray contents[2] = {sheetBytes("2024/05/05", 83, 4000000).replace('f', 's'),
                                    sheetBytes("2024/05/06", 84, 6000000).replace('f', 'l')};
    writeFile(sheet, contents[1]);
    setOwnership(sheet, pupil, classGroup, 0664);
    const Account savers[2] = {pupil, otherPupil};

    // Both savers spin on a flag they share, so that they start together,
    // and count their ends there.
    struct Shared {
        std::atomic<int> go;
        std::atomic<int> ended;
        std::atomic<int> order[2];
    };
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(memory != MAP_FAILED);
    const auto unmap = qScopeGuard([memory] { munmap(memory, sizeof(Shared)); });
    auto* shared = new (memory) Shared{};
    QRandomGenerator random(11);
    for (int round = 0; round < 60; ++round) {
        shared->go.store(0);
        shared->ended.store(0);
        const useconds_t delays[2] = {useconds_t(random.bounded(spread)), useconds_t(random.bounded(spread))};
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            if (children[i] == 0) {
                if (!become(savers[i]))
                    _exit(99);
                shared->go.fetch_add(1);
                while (shared->go.load() < 2) {
                }
                usleep(delays[i]);
                const int end = saveEnd(sheet, contents[i]);
                shared->order[i].store(shared->ended.fetch_add(1));
                _exit(end);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            QCOMPARE(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), int(Saved));
        }
        const int later = shared->order[0].load() > shared->order[1].load() ? 0 : 1;
        const QByteArray now = readFile(sheet);
        QVERIFY2(now == contents[later],
                 qPrintable(u"round %1: %2 bytes, not those of the later save"_qs.arg(round).arg(now.size())));
        QCOMPARE(ownershipOf(sheet), (Ownership{pupil.uid, classGroup, 0664}));
    }
}

void TestWholefile::lockColumns()
{
    // The sheet folder: this user's own (0755), where the user saves its own
    // sheet, or one where the pupil saves the pupil's sheet: the class's,
    // where it is replaced, or root's, where it is written in place.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("secondName"); // the sheet has one, and is written in place
}

void TestWholefile::aLockThatDoesNotComeFailsTheSave_data()
{
    lockColumns();
    QTest::newRow("a lock of another process of the user's, replacing")
        << "this user's" << "this user" << false << false;
    QTest::newRow("a lock of another process of the user's, in place")
        << "this user's" << "this user" << false << true;
    QTest::newRow("a stopped save's lock, in place") << "this user's" << "this user" << true << true;
}

void TestWholefile::aLockThatDoesNotComeFailsTheSave()
{
    checkALockThatDoesNotCome();
}

void TestWholefile::aLockOfAnotherAccountThatDoesNotComeFailsTheSave_data()
{
    lockColumns();
    // Anybody who may read a file may take its lock.
    QTest::newRow("a reader's lock, replacing") << "class" << "other pupil" << false << false;
    QTest::newRow("a reader's lock, in place") << "root's" << "other pupil" << false << false;
    QTest::newRow("a stopped save's lock, in place") << "root's" << "pupil" << true << false;
}

void TestWholefile::aLockOfAnotherAccountThatDoesNotComeFailsTheSave()
{
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    checkALockThatDoesNotCome();
}

void TestWholefile::checkALockThatDoesNotCome()
{
    QFETCH(QString, folder);
    QFETCH(QString, holder);
    QFETCH(bool, stopped);
    QFETCH(bool, secondName);
    const Account saver = folder == u"this user's" ? thisUser() : pupil;
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, folder);
    const QString sheet = dir + u"/sheet.txt"_qs;
    const QByteArray old = sheetBytes("2024/05/05", 83, 100);
    writeFile(sheet, old);
    setOwnership(sheet, saver, saver.gid, 0644);
    if (secondName)
        QCOMPARE(link(QFile::encodeName(sheet).constData(), QFile::encodeName(top.filePath(u"second name"_qs)).constData()),
                 0);
    const LockHolder lock(sheet, accountNamed(holder), stopped);
    QVERIFY(lock.holding());

    // The save ends within seconds, reporting the write failure.
    const pid_t saving = fork();
    if (saving == 0)
        _exit(become(saver) ? saveEnd(sheet, aRun) : 99);
    QCOMPARE(endOf(saving, 20), int(WriteFailed));
    QCOMPARE(readFile(sheet), old);
    QCOMPARE(entriesOf(dir), QStringList{u"sheet.txt"_qs});

    // A program set up as the drill is, waiting for the lock, is ended by
    // SIGTERM meanwhile.
    int ready = -1;
    const pid_t program = startSaverIn(top, saver, sheet, aRun, aRun, &ready);
    QVERIFY(program > 0);
    close(ready);
    usleep(500000);
    kill(program, SIGTERM);
    QCOMPARE(endOf(program, 2), 128 + SIGTERM);
    QCOMPARE(readFile(sheet), old);
}

void TestWholefile::aSheetReplacedWhileLockedEndsTheWaitInTime()
{
    // Another process keeps the sheet locked and keeps replacing it by a
    // copy that it has locked first, every 0.3 to 2.9 seconds: each time the
    // save gets the lock of a file that no longer has the name. The wait
    // counts over all its tries: the save fails within its 3 seconds (4.5
    // with room to spare), not after 3 seconds a try.
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"sheet.txt"_qs);
    const QByteArray old = sheetBytes("2024/05/05", 83, 100);
    writeFile(sheet, old);
    int ready[2];
    QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
    const pid_t locker = fork();
    if (locker == 0) {
        const QByteArray name = QFile::encodeName(sheet), copy = QFile::encodeName(dir.filePath(u"copy"_qs));
        int fd = open(name.constData(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "x", 1) != 1)
            _exit(99);
        QRandomGenerator random(29);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(300, 2900)));
            const int next = open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (next < 0 || write(next, old.constData(), size_t(old.size())) != old.size()
                || flock(next, LOCK_EX) != 0 || rename(copy.constData(), name.constData()) != 0)
                _exit(98);
            close(std::exchange(fd, next));
        }
    }
    const auto stopLocker = qScopeGuard([locker] {
        kill(locker, SIGKILL);
        waitpid(locker, nullptr, 0);
    });
    close(ready[1]);
    char c;
    QCOMPARE(read(ready[0], &c, 1), ssize_t(1));
    close(ready[0]);

    QElapsedTimer waited;
    waited.start();
    QCOMPARE(saveEnd(sheet, aRun), int(WriteFailed));
    QVERIFY2(waited.elapsed() < 4500, qPrintable(u"the save took %1 ms"_qs.arg(waited.elapsed())));
    QCOMPARE(readFile(sheet), old);
}

void TestWholefile::signalsIgnoredAtStartStayIgnored()
{
    // A program started ignoring SIGHUP, SIGINT and SIGQUIT (nohup, a
    // background job) keeps saving through them; SIGTERM still ends it.
    QTemporaryDir top;
    const QString sheet = top.filePath(u"sheet.txt"_qs);
    int ready = -1;
    const pid_t program = startSaverIn(top, thisUser(), sheet, sheetBytes("2024/05/05", 83, 100000),
                                       sheetBytes("2024/05/06", 84, 200000), &ready, {SIGHUP, SIGINT, SIGQUIT});
    QVERIFY(program > 0);
    const auto closeReady = qScopeGuard([ready] { close(ready); });
    char c;
    QCOMPARE(read(ready, &c, 1), ssize_t(1));
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) {
        kill(program, signal);
        usleep(200000);
    }
    int status = 0;
    QCOMPARE(waitpid(program, &status, WNOHANG), pid_t(0));
    // Still saving: a pair of saves more after what it told before.
    char told[4096];
    QCOMPARE(fcntl(ready, F_SETFL, O_NONBLOCK), 0);
    while (read(ready, told, sizeof told) > 0) {
    }
    QCOMPARE(fcntl(ready, F_SETFL, 0), 0);
    QCOMPARE(read(ready, &c, 1), ssize_t(1));
    kill(program, SIGTERM);
    QCOMPARE(endOf(program, 2), 128 + SIGTERM);
    QVERIFY(readFile(sheet).startsWith("2024/05/0"));
}

void TestWholefile::newFileNeverHasRightsForOthers()
{
    // A sheet that only its user may read: the new file that replaces it
    // has no rights for the group or others at any time, whatever the umask
    // gives new files.
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"sheet.txt"_qs);
    writeFile(sheet, aRun);
    QVERIFY(QFile::setPermissions(sheet, QFile::ReadOwner | QFile::WriteOwner));
    const mode_t savedUmask = umask(022);
    const auto restoreUmask = qScopeGuard([&] { umask(savedUmask); });

    std::atomic<int> looks{0}, rightsForOthers{0};
    FolderWatch watch(dir.path(), [&](int folder, const char* name) {
        struct stat st{};
        if (isNewFileName(name) && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            looks.fetch_add(1);
            rightsForOthers.fetch_or(int(st.st_mode & 077));
        }
    });
    QVERIFY(watch.watching());
    const QByteArray content = sheetBytes("2024/05/06", 84, 8000000);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(saveEnd(sheet, content), int(Saved));
    watch.stop();
    QVERIFY2(looks.load() > 0, "no new file was seen");
    QCOMPARE(rightsForOthers.load(), 0);
    QCOMPARE(modeOf(sheet), 0600);
    QCOMPARE(readFile(sheet), content);
}

void TestWholefile::newContentIsNeverReadableByOthers()
{
    // A sheet that only its pupil may read, in the class's folder, where
    // another pupil looks for any other file to read while it is saved.
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, u"class"_qs);
    const QString sheet = dir + u"/sheet.txt"_qs;
    writeFile(sheet, aRun);
    setOwnership(sheet, pupil, pupil.gid, 0600);
    const QByteArray content = sheetBytes("2024/05/06", 84, 8000000);

    const QByteArray folder = QFile::encodeName(dir);
    Rival spy(otherPupil, [&] {
        DIR* entries = opendir(folder.constData());
        if (!entries)
            return false;
        const auto closeEntries = qScopeGuard([entries] { closedir(entries); });
        while (const dirent* entry = readdir(entries)) {
            const char* name = entry->d_name;
            if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || !std::strcmp(name, "sheet.txt"))
                continue;
            const int fd = openat(dirfd(entries), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return false; // read it
            }
        }
        return true;
    });
    const int saves = inChild([&](int) {
        if (!become(pupil))
            return 99;
        for (int i = 0; i < 20; ++i)
            if (saveEnd(sheet, content) != Saved)
                return 1;
        return 0;
    });
    QCOMPARE(spy.stop(), 0);
    QCOMPARE(saves, 0);
    QCOMPARE(ownershipOf(sheet), (Ownership{pupil.uid, pupil.gid, 0600}));
}

void TestWholefile::newSheetsAppearOnlyWhole()
{
    // A save killed while it makes a new sheet leaves no sheet or a whole
    // one, never an empty one that the listing would offer.
    QTemporaryDir dir;
    const QByteArray whole = sheetBytes("2024/05/06", 84, 4000);
    QRandomGenerator random(5);
    for (int round = 0; round < 30; ++round) {
        const pid_t maker = fork();
        if (maker == 0) {
            for (int i = 0;; ++i)
                saveEnd(dir.filePath(u"%1-%2.txt"_qs.arg(round).arg(i)), whole);
        }
        usleep(useconds_t(random.bounded(1000, 20000)));
        kill(maker, SIGKILL);
        waitpid(maker, nullptr, 0);
    }
    const QStringList sheets = QDir(dir.path()).entryList({u"*.txt"_qs}, QDir::Files | QDir::Hidden);
    QVERIFY(!sheets.isEmpty());
    for (const QString& name : sheets)
        QVERIFY2(readFile(dir.filePath(name)) == whole, qPrintable(name));
    // The new files of the killed saves go with the next save in the folder.
    QCOMPARE(saveEnd(dir.filePath(u"next.txt"_qs), whole), int(Saved));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), sheets.size() + 1);
}

void TestWholefile::aFileThatAppearsMeanwhileIsKept()
{
    // Another process makes a file under the new sheet's name while the
    // save writes its new file: the new file never replaces it, and the save
    // reports the file that cannot be created.
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"sheet.txt"_qs);
    const QByteArray appeared = "made meanwhile\n";
    const QByteArray content = sheetBytes("2024/05/06", 84, 8000000);
    bool caught = false;
    for (int round = 0; round < 20 && !caught; ++round) {
        std::atomic<bool> made{false};
        FolderWatch watch(dir.path(), [&](int folder, const char* name) {
            if (!isNewFileName(name) || made.load())
                return;
            const int fd = openat(folder, "sheet.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                made.store(write(fd, appeared.constData(), size_t(appeared.size())) == appeared.size());
                close(fd);
            }
        });
        QVERIFY(watch.watching());
        const int end = saveEnd(sheet, content);
        watch.stop();
        if (made.load()) {
            caught = true;
            QCOMPARE(end, int(CannotCreate));
            QCOMPARE(readFile(sheet), appeared);
        } else {
            // The save was done before the other process came.
            QCOMPARE(end, int(Saved));
            QVERIFY(QFile::remove(sheet));
        }
        QCOMPARE(entriesOf(dir.path()), caught ? QStringList{u"sheet.txt"_qs} : QStringList());
    }
    QVERIFY2(caught, "the file never appeared before the save was done");
}

void TestWholefile::leftoversOfEndedSavesAreRemoved()
{
    // The user's own leftovers go, but for the one that a save still writes;
    // another program's files under like names stay.
    QTemporaryDir dir;
    savesRemoveOnlyTheirLeftovers(dir, {});
}

void TestWholefile::leftoversOfOtherAccountsAreKept()
{
    if (!runningAsRoot())
        QSKIP("a file of another account needs a test run as root");
    QTemporaryDir dir;
    const QString others = u".hyakumasu-Ij56Kl.tmp"_qs;
    writeFile(dir.filePath(others), "part of a sheet");
    setOwnership(dir.filePath(others), pupil, pupil.gid, 0600);
    savesRemoveOnlyTheirLeftovers(dir, {others});
}

void TestWholefile::linksAreFollowedOnlyWhereNobodyElseWrites_data()
{
    // The user's own sheet folder, with the user's own link to the user's
    // notes: followed only where nobody else may write.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("followed");
    QTest::newRow("folder only the user may write") << 0755 << true;
    QTest::newRow("private folder") << 0700 << true;
    QTest::newRow("folder the group may write") << 0775 << false;
    QTest::newRow("folder everybody may write") << 0777 << false;
    QTest::newRow("sticky folder") << 01777 << false;
}

void TestWholefile::linksAreFollowedOnlyWhereNobodyElseWrites()
{
    QFETCH(int, mode);
    QFETCH(bool, followed);
    QTemporaryDir top;
    const QString notes = top.filePath(u"notes.txt"_qs);
    writeFile(notes, notesContent);
    const QString dir = top.filePath(u"date"_qs);
    makeFolder(dir, thisUser(), thisUser().gid, mode);
    const QString sheet = dir + u"/sheet.txt"_qs;
    QVERIFY(QFile::link(notes, sheet));

    QCOMPARE(listedFor(thisUser(), dir, u"sheet.txt"_qs), followed);
    const int fd = wholefile::openToRead(QFile::encodeName(sheet));
    QCOMPARE(fd >= 0, followed);
    if (fd >= 0)
        close(fd);
    QCOMPARE(saveEnd(sheet, aRun), followed ? int(Saved) : int(CannotCreate));
    QCOMPARE(readFile(notes), followed ? aRun : notesContent);
    QVERIFY(QFileInfo(sheet).isSymLink());
}

void TestWholefile::plantedLinksAreNotFollowed_data()
{
    // The sheet folder: the class's (teacher's, 2775), a sticky one (root's,
    // 1777), one that another pupil made (running the program first), or one
    // only the pupil (or root) may write: the pupil's own or root's (0755).
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("links");  // the owners of the links from the sheet to the pupil's notes
    // The link was made by its owner in a folder of the class's and moved
    // into the sheet folder by another pupil; it aims at the pupil's diary,
    // in a folder that nobody else may enter.
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("followed");
    QTest::newRow("link of the pupil who saves") << "class" << QStringList{u"pupil"_qs} << false << false;
    QTest::newRow("link of root") << "class" << QStringList{u"root"_qs} << false << false;
    QTest::newRow("link of the folder's owner") << "class" << QStringList{u"teacher"_qs} << false << false;
    QTest::newRow("link of another pupil") << "class" << QStringList{u"other pupil"_qs} << false << false;
    QTest::newRow("sticky folder, link of its owner") << "sticky" << QStringList{u"root"_qs} << false << false;
    QTest::newRow("sticky folder, link of another pupil")
        << "sticky" << QStringList{u"other pupil"_qs} << false << false;
    QTest::newRow("pupil's link to another pupil's link")
        << "class" << QStringList{u"pupil"_qs, u"other pupil"_qs} << false << false;
    QTest::newRow("folder another pupil made, link of that pupil")
        << "other pupil's" << QStringList{u"other pupil"_qs} << false << false;
    QTest::newRow("folder another pupil made, link of the pupil who saves")
        << "other pupil's" << QStringList{u"pupil"_qs} << false << false;
    QTest::newRow("pupil's link to the diary, moved into the class's folder")
        << "class" << QStringList{u"pupil"_qs} << true << false;
    QTest::newRow("root's link to the diary, moved into the class's folder")
        << "class" << QStringList{u"root"_qs} << true << false;
    QTest::newRow("pupil's link to the diary, moved into a sticky folder")
        << "sticky" << QStringList{u"pupil"_qs} << true << false;
    QTest::newRow("root's link to the diary, moved into a sticky folder")
        << "sticky" << QStringList{u"root"_qs} << true << false;
    QTest::newRow("pupil's own folder, link of the pupil") << "pupil's" << QStringList{u"pupil"_qs} << false << true;
    QTest::newRow("pupil's own folder, link of another pupil")
        << "pupil's" << QStringList{u"other pupil"_qs} << false << true;
    QTest::newRow("root's folder, link of another pupil")
        << "root's" << QStringList{u"other pupil"_qs} << false << true;
}

void TestWholefile::plantedLinksAreNotFollowed()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, links);
    QFETCH(bool, moved);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const PupilsFiles files = makePupilsFiles(top);
    const QString aim = moved ? files.diary : files.notes;
    const QString dir = makeSheetFolder(top, folder);
    const QString shared = top.filePath(u"shared"_qs);
    makeFolder(shared, teacher, classGroup, 02775);
    // sheet.txt -> (hop1.txt ->) the notes, or shared/link -> the diary,
    // then moved to sheet.txt
    QString target = aim;
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        const QString link = moved ? shared + u"/link"_qs : dir + (i ? u"/hop%1.txt"_qs.arg(i) : u"/sheet.txt"_qs);
        QVERIFY(QFile::link(target, link));
        const Account owner = accountNamed(links[i]);
        QCOMPARE(lchown(QFile::encodeName(link).constData(), owner.uid, owner.gid), 0);
        target = link;
    }
    if (moved)
        QCOMPARE(inChild([&](int) {
                     return become(otherPupil) && rename(QFile::encodeName(target).constData(),
                                                         QFile::encodeName(dir + u"/sheet.txt"_qs).constData())
                                                          == 0
                                ? 0
                                : 1;
                 }),
                 0);
    QCOMPARE(pupilSeesAndSaves(dir, u"sheet.txt"_qs), followed ? int(Saved) : int(CannotCreate));
    QCOMPARE(readFile(aim), followed ? aRun : moved ? diaryContent : notesContent);
    QVERIFY(QFileInfo(dir + u"/sheet.txt"_qs).isSymLink());
}

void TestWholefile::plantedSheetFoldersAreNotFollowed_data()
{
    QTest::addColumn<QString>("program"); // the program folder: the class's (2775), or root's (0755)
    QTest::addColumn<QString>("owner");   // of the link "date" in it
    QTest::addColumn<bool>("followed");
    QTest::newRow("link of the pupil who saves") << "class" << "pupil" << false;
    QTest::newRow("link of root") << "class" << "root" << false;
    QTest::newRow("link of another pupil") << "class" << "other pupil" << false;
    QTest::newRow("root's program folder, link of another pupil") << "root's" << "other pupil" << true;
}

void TestWholefile::plantedSheetFoldersAreNotFollowed()
{
    // In a program folder that the class may write, another pupil puts a
    // link in place of "date", to the pupil's home: the pupil's notes would
    // be listed as a sheet and overwritten by a run.
    QFETCH(QString, program);
    QFETCH(QString, owner);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const QString notes = makePupilsFiles(top).notes;
    const QString home = QFileInfo(notes).path();
    const QString programFolder = top.filePath(u"program"_qs);
    if (program == u"class")
        makeFolder(programFolder, teacher, classGroup, 02775);
    else
        makeFolder(programFolder, root, 0, 0755);
    const QString dir = programFolder + u"/date"_qs;
    QVERIFY(QFile::link(home, dir));
    const Account linkOwner = accountNamed(owner);
    QCOMPARE(lchown(QFile::encodeName(dir).constData(), linkOwner.uid, linkOwner.gid), 0);

    QCOMPARE(pupilSeesAndSaves(dir, u"notes.txt"_qs), followed ? int(Saved) : int(CannotCreate));
    QCOMPARE(readFile(notes), followed ? aRun : notesContent);
}

void TestWholefile::swappedLinksAreNeverFollowed()
{
    // In the class's folder, another pupil swaps, over and over, the pupil's
    // sheet with a link of theirs to the pupil's notes: a save that checked
    // the sheet and then opened the link would write the notes. The sheet
    // has a second name in the pupil's home, so that it is written in place
    // and keeps being the file of both names.
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const QString notes = makePupilsFiles(top).notes;
    const QString real = QFileInfo(notes).path() + u"/sheet.txt"_qs;
    writeFile(real, aRun);
    setOwnership(real, pupil, pupil.gid, 0644);
    const QString dir = makeSheetFolder(top, u"class"_qs);
    const QByteArray sheet = QFile::encodeName(dir + u"/sheet.txt"_qs), decoy = QFile::encodeName(dir + u"/decoy"_qs);
    QCOMPARE(link(QFile::encodeName(real).constData(), sheet.constData()), 0);
    QCOMPARE(symlink(QFile::encodeName(notes).constData(), decoy.constData()), 0);
    QCOMPARE(lchown(decoy.constData(), otherPupil.uid, otherPupil.gid), 0);

    Rival swapper(otherPupil, [&] {
        return renameat2(AT_FDCWD, sheet.constData(), AT_FDCWD, decoy.constData(), RENAME_EXCHANGE) == 0;
    });
    // Each save either writes the sheet or finds the other pupil's link and
    // reports the file that cannot be created. A save checks the name at
    // several steps and goes through only when none of them met the link,
    // so the saves go on past the first 300 until one has gone through.
    const QByteArray content = sheetBytes("2024/05/06", 84, 100);
    const int saves = inChild([&](int) {
        if (!become(pupil))
            return 99;
        bool saved = false;
        for (int i = 0; i < 300 || (!saved && i < 10000); ++i) {
            const int end = saveEnd(QFile::decodeName(sheet), content);
            if (end != Saved && end != CannotCreate)
                return 1;
            saved = saved || end == Saved;
        }
        return saved ? 0 : 2;
    });
    QCOMPARE(swapper.stop(), 0);
    QCOMPARE(saves, 0);
    QCOMPARE(readFile(notes), notesContent);
    QCOMPARE(readFile(real), content);
}

void TestWholefile::saveKeepsAccessListsAndNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("access list giving the teacher write") << u"access list"_qs;
    QTest::newRow("extended attribute") << u"extended attribute"_qs;
    QTest::newRow("second name") << u"second name"_qs;
    QTest::newRow("no access list, in a folder with a default one") << u"default access list"_qs;
}

void TestWholefile::saveKeepsAccessListsAndNames()
{
    QFETCH(QString, kind);
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    QTemporaryDir top;
    // The class's folder, where the pupil may make files: the sheet is
    // replaced unless it must be written in place.
    const QString dir = makeSheetFolder(top, u"class"_qs);
    const QString sheet = dir + u"/sheet.txt"_qs;
    writeFile(sheet, sheetBytes("2024/05/05", 83, 100));
    setOwnership(sheet, pupil, classGroup, 0664);
    const QByteArray file = QFile::encodeName(sheet);
    const QString secondName = top.filePath(u"copy of the sheet.txt"_qs);
    if (kind == u"access list") {
        const QByteArray acl = accessListWith(teacher.uid, 0664);
        if (setxattr(file.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP("this file system keeps no access lists");
    } else if (kind == u"extended attribute") {
        if (setxattr(file.constData(), "user.class", "3-2", 3, 0) != 0)
            QSKIP("this file system keeps no extended attributes of users");
    } else if (kind == u"second name") {
        QCOMPARE(link(file.constData(), QFile::encodeName(secondName).constData()), 0);
    } else {
        const QByteArray acl = accessListWith(teacher.uid, 0775);
        if (setxattr(QFile::encodeName(dir).constData(), "system.posix_acl_default", acl.constData(),
                     size_t(acl.size()), 0) != 0)
            QSKIP("this file system keeps no access lists");
    }
    const auto attributes = attributesOf(sheet);
    const Ownership owners = ownershipOf(sheet);

    const QByteArray content = sheetBytes("2024/05/06", 84, 100);
    QCOMPARE(inChild([&](int) { return become(pupil) ? saveEnd(sheet, content) : 99; }), int(Saved));
    QCOMPARE(readFile(sheet), content);
    QCOMPARE(attributesOf(sheet), attributes);
    QCOMPARE(ownershipOf(sheet), owners);
    if (kind == u"second name")
        QCOMPARE(readFile(secondName), content);
    QCOMPARE(entriesOf(dir), QStringList{u"sheet.txt"_qs});
}

void TestWholefile::savesOnFatStickThroughFuse_data()
{
    // The one owner that every file of the stick shows: the account that
    // mounted it (root), or the one it was mounted for (uid=).
    QTest::addColumn<QString>("owner");
    QTest::newRow("mounted by root") << u"root"_qs;
    QTest::newRow("mounted for the pupil") << u"pupil"_qs;
}

void TestWholefile::savesOnFatStickThroughFuse()
{
    // A FAT stick as a FUSE file system mounts it: no owners, modes, links
    // or reserved room, and no rename that refuses to replace.
    QFETCH(QString, owner);
    if (!runningAsRoot() || !m_canMount)
        QSKIP("mounting a FAT stick needs a test run as root");
    if (access("/dev/fuse", R_OK | W_OK) != 0 || QStandardPaths::findExecutable(u"fusefat"_qs).isEmpty()
        || QStandardPaths::findExecutable(u"mkfs.vfat"_qs, {u"/usr/sbin"_qs, u"/sbin"_qs}).isEmpty())
        QSKIP("no FUSE, fusefat or mkfs.vfat here: no FAT stick can be mounted");
    QTemporaryDir top;
    const QString image = top.filePath(u"stick.img"_qs);
    QVERIFY(QFile(image).open(QIODevice::WriteOnly) && QFile::resize(image, 4 << 20));
    QVERIFY(run(QStandardPaths::findExecutable(u"mkfs.vfat"_qs, {u"/usr/sbin"_qs, u"/sbin"_qs}), {image}));
    const QString stick = top.filePath(u"stick"_qs);
    QVERIFY(QDir().mkdir(stick));
    const uid_t stickOwner = accountNamed(owner).uid;
    QVERIFY(run(u"fusefat"_qs, {u"-o"_qs, u"rw+,uid=%1"_qs.arg(stickOwner), image, stick}));
    const auto unmount = qScopeGuard([stick] { umount2(QFile::encodeName(stick).constData(), MNT_DETACH); });
    const QString floppy = stick + u"/100dozi.txt"_qs;

    // What a killed save left, showing the stick's one owner, goes with the
    // next save.
    const QString leftover = stick + u"/.hyakumasu-Ab12Cd.tmp"_qs;
    writeFile(leftover, "part of a sheet");
    QCOMPARE(ownershipOf(leftover).uid, stickOwner);
    // Start with no floppy record file makes it.
    const QByteArray empty = sheetBytes("", 0, 0);
    QCOMPARE(saveEnd(floppy, empty), int(Saved));
    QCOMPARE(readFile(floppy), empty);
    QCOMPARE(entriesOf(stick), QStringList{u"100dozi.txt"_qs});
    // A run's end makes it grow.
    QCOMPARE(saveEnd(floppy, sheetBytes("2024/05/06", 84, 20000)), int(Saved));
    QCOMPARE(readFile(floppy), sheetBytes("2024/05/06", 84, 20000));
    QCOMPARE(entriesOf(stick), QStringList{u"100dozi.txt"_qs});
}

HM_TEST_GUILESS_MAIN(TestWholefile)
#include "test_wholefile.moc"
