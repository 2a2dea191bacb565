// Record files: Shift-JIS text, the record buffer, reading the records of a
// drill, safe saving and the listing of the sheet folder.

#include "main/records.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtEndian>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <optional>
#include <utility>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using records::RecordBuffer;

namespace {

const QByteArray M = records::marker;
const QByteArray empty = M + M;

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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray crlfJoined(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + "\r\n";
    return out;
}

QList<QByteArray> emptyEntries()
{
    return QList<QByteArray>(records::recordLineCount, empty);
}

// The message of the exception E thrown by f, or nothing when f returns.
// Any other exception escapes and fails the test.
template <typename E, typename F>
std::optional<QString> thrown(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return std::nullopt;
}

// Restores a path's permissions at the end of a scope, so that the temporary
// folder can be removed.
class PermissionsRestorer {
public:
    explicit PermissionsRestorer(const QString& path) : m_path(path), m_saved(QFile::permissions(path)) {}
    ~PermissionsRestorer() { QFile::setPermissions(m_path, m_saved); }
    PermissionsRestorer(const PermissionsRestorer&) = delete;
    PermissionsRestorer& operator=(const PermissionsRestorer&) = delete;

private:
    QString m_path;
    QFile::Permissions m_saved;
};

// Takes the capability that lets root write where the permission bits
// forbid it out of the process's effective set, or puts it back (it stays in
// the permitted set). True when it is done.
bool setCapability(int capability, bool on)
{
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

// A folder in which no new file can be made, for the life of the object: its
// write bits are cleared, and a test that runs as root gives up the
// capability that would let it write there anyway (as a teacher's read-only
// folder stops a pupil's account).
class LockedFolder {
public:
    explicit LockedFolder(const QString& path) : m_restore(path)
    {
        m_locked = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
                   && (!runningAsRoot() || setDacOverride(false));
    }
    ~LockedFolder()
    {
        if (runningAsRoot())
            setDacOverride(true);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return m_locked; }

private:
    PermissionsRestorer m_restore;
    bool m_locked = false;
};

// The permission bits of a file, special bits included; -1 when it is missing.
int modeOf(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The owner, group and permission bits of a file; uid -1 when it is missing.
struct Ownership {
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    int mode = -1;
    bool operator==(const Ownership&) const = default;
};

char* toString(const Ownership& o)
{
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

// The accounts of a school: a teacher, a pupil who shares the class's group
// with the teacher, and root.
struct Account {
    uid_t uid;
    gid_t gid;
    QList<gid_t> groups;
};
constexpr gid_t classGroup = 3001;
const Account teacher{2001, 2001, {2001, classGroup}};
const Account pupil{2002, 2002, {2002, classGroup}};
const Account otherPupil{2003, 2003, {2003, classGroup}};
const Account root{0, 0, {0}};

Account accountNamed(const QString& name)
{
    return name == u"teacher" ? teacher : name == u"pupil" ? pupil : name == u"other pupil" ? otherPupil : root;
}

// Takes on the account in a child process of a test that runs as root.
bool become(const Account& who)
{
    if (who.uid == 0)
        return true;
    return setgroups(size_t(who.groups.size()), who.groups.constData()) == 0
           && setresgid(who.gid, who.gid, who.gid) == 0 && setresuid(who.uid, who.uid, who.uid) == 0;
}

// How a save ended, as a child process's exit code.
enum SaveEnd { Saved = 0, CannotCreate = 1, WriteFailed = 2, OtherError = 3 };

int saveEnd(const std::function<void()>& save)
{
    try {
        save();
    } catch (const platform::EFCreateError&) {
        return CannotCreate;
    } catch (const platform::EWriteError&) {
        return WriteFailed;
    } catch (...) {
        return OtherError;
    }
    return Saved;
}

// Runs `work` in a child process and gives its exit code, or 128 + the
// signal that ended it. What the child writes to the descriptor it is given
// comes back in `output`.
int inChild(const std::function<int(int)>& work, QByteArray* output = nullptr)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        _exit(work(pipeFds[1]));
    }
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Sets or clears the immutable flag of a file or folder; true when done.
bool setImmutable(const QString& path, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

void setOwnership(const QString& path, const Account& owner, gid_t group, int mode)
{
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(chown(name.constData(), owner.uid, group), 0);
    QCOMPARE(chmod(name.constData(), mode_t(mode)), 0);
}

// Makes a folder with the given owner, group and mode.
void makeFolder(const QString& path, const Account& owner, gid_t group, int mode)
{
    QVERIFY(QDir().mkdir(path));
    setOwnership(path, owner, group, mode);
}

// Record file contents of the same length, and a longer one.
QByteArray sheetBytes(const QByteArray& date, int seconds, int furtherBytes)
{
    QList<QByteArray> lines = emptyEntries();
    lines[0] = records::recordLine(date, seconds);
    lines << QByteArray(furtherBytes, 'f');
    return crlfJoined(lines);
}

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

// Runs a program to its end; true when it exited with 0.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The blocks of the disk that a file holds, in units of 512 bytes.
qint64 blocksOf(const QString& path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) : -1;
}

// The entries of a folder, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A copy of record_saver (tests/record_saver.cpp), a process set up as the
// program is, in `folder`, where any account may run it.
QString copyOfSaver(const QString& folder)
{
    const QString saver = folder + u"/record_saver"_qs;
    if (!QFile::copy(QStringLiteral(HM_RECORD_SAVER), saver)
        || !QFile::setPermissions(saver, QFile::permissions(saver) | QFile::ExeOther | QFile::ReadOther))
        return QString();
    return saver;
}

// Starts `saver` as `who`, saving the contents of the files `first` and
// `second` to `sheet` in turn. Gives its process id; `ready` gets a byte each
// time it has saved both contents.
pid_t startSaver(const QString& saver, const Account& who, const QString& sheet, const QString& first,
                 const QString& second, int* ready)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (become(who))
            execl(QFile::encodeName(saver).constData(), "record_saver", QFile::encodeName(sheet).constData(),
                  QFile::encodeName(first).constData(), QFile::encodeName(second).constData(), nullptr);
        _exit(99);
    }
    close(pipeFds[1]);
    *ready = pipeFds[0];
    return child;
}

// Makes the folder `top` passable for every account.
void letEveryonePass(const QTemporaryDir& top)
{
    QVERIFY(QFile::setPermissions(top.path(), QFile::permissions(top.path()) | QFile::ExeOther));
}

// Makes the sheet folder "date" in `top`, passable for every account: the
// class's (the teacher's, 2775), root's (0755), a sticky one (root's, 1777)
// or one that another pupil made (0755). Gives its path.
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
    else
        makeFolder(dir, otherPupil, otherPupil.gid, 0755);
    return dir;
}

const QByteArray notesContent = "my notes\n";

// Makes `top` passable for every account and the pupil's home in it, holding
// the pupil's own notes, at which links that others plant aim. Gives the
// notes' path.
QString makePupilsNotes(const QTemporaryDir& top)
{
    letEveryonePass(top);
    const QString home = top.filePath(u"home"_qs);
    makeFolder(home, pupil, pupil.gid, 0755);
    const QString notes = home + u"/notes.txt"_qs;
    writeFile(notes, notesContent);
    setOwnership(notes, pupil, pupil.gid, 0644);
    return notes;
}

// A buffer holding the record of a finished run.
RecordBuffer recordOfARun()
{
    RecordBuffer buffer;
    buffer.replaceLine(0, records::recordLine("2024/05/06", 83));
    return buffer;
}

// What the pupil sees of the sheet `name` in the sheet folder `dir` and how
// the record of a run is then saved to it: Saved when it is listed before
// Start and saved at the run's end; CannotCreate when it is not listed and
// the save reports the file that cannot be created (anything else fails the
// test). The folder's entries are as they were either way.
SaveEnd pupilSeesAndSaves(const QString& dir, const QString& name)
{
    const QStringList before = entriesOf(dir);
    QByteArray listed;
    [&] {
        QCOMPARE(inChild([&](int out) {
                     if (!become(pupil))
                         return 99;
                     const QByteArray names = records::listGradeSheets(dir).join(u'|').toUtf8();
                     return write(out, names.constData(), size_t(names.size())) == names.size() ? 0 : 98;
                 }, &listed),
                 0);
    }();
    const bool isListed = QString::fromUtf8(listed).split(u'|').contains(name);
    const QString sheet = records::sheetPath(dir, name);
    const RecordBuffer buffer = recordOfARun();
    const int end = inChild([&](int) { return become(pupil) ? saveEnd([&] { buffer.save(sheet, sheet); }) : 99; });
    if (entriesOf(dir) != before)
        return OtherError;
    if (isListed && end == Saved)
        return Saved;
    return !isListed && end == CannotCreate ? CannotCreate : OtherError;
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shiftJisText_data();
    void shiftJisText();
    void invalidShiftJisDecodesAsReplacement_data();
    void invalidShiftJisDecodesAsReplacement();

    void initialContentSavesAs203Lines();
    void loadSplitsLines_data();
    void loadSplitsLines();
    void readsRecordLine_data();
    void readsRecordLine();
    void combinationExamples_data();
    void combinationExamples();
    void everyCombinationReadsWhatItWrites();
    void bestTimeRule_data();
    void bestTimeRule();
    void sheetPaths_data();
    void sheetPaths();
    void badTimeTextOnlyMattersWhereRead();
    void linesAfterRecordLinesChangeNothing();
    void createEmptyReplacesRecordLinesOnly_data();
    void createEmptyReplacesRecordLinesOnly();
    void replaceOutsideBufferChangesNothing();
    void unchangedLinesSurviveByteForByte();

    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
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
    void newContentIsNeverReadableByOthers();
    void newSheetsAppearOnlyWhole();
    void leftoversOfEndedSavesAreRemoved();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void plantedSheetFoldersAreNotFollowed_data();
    void plantedSheetFoldersAreNotFollowed();
    void swappedLinksAreNeverFollowed();
    void saveKeepsAccessListsAndNames_data();
    void saveKeepsAccessListsAndNames();
    void savesOnFatStickThroughFuse();
    void failedLoadKeepsBuffer_data();
    void failedLoadKeepsBuffer();

    void floppyPathOfDriveA_data();
    void floppyPathOfDriveA();

    void listsGradeSheets();
    void listsOnlySheetsThatCanBeLoadedAndSaved();
    void missingSheetFolderListsNothing();
    void plainSheetNames_data();
    void plainSheetNames();

    void malformedFilesReadSafely_data();
    void malformedFilesReadSafely();

private:
    // Whether the test may mount file systems of its own; they live in its
    // own mount namespace and go with it.
    bool m_canMount = false;
    // Made by initTestCase, so that listing the test functions makes none.
    std::optional<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestRecords::shiftJisText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("roundTrip");
    QTest::newRow("marker") << u"◆"_qs << QByteArray("\x81\x9F") << true;
    QTest::newRow("full-width minus") << u"－"_qs << QByteArray("\x81\x7C") << true;
    QTest::newRow("ascii date") << u"2024/05/06"_qs << QByteArray("2024/05/06") << true;
    QTest::newRow("kanji date") << u"令和6年5月6日"_qs
                                << QByteArray("\x97\xDF\x98\x61" "6\x94\x4E" "5\x8C\x8E" "6\x93\xFA") << true;
    QTest::newRow("half-width kana") << u"ｱ"_qs << QByteArray("\xB1") << true;
    QTest::newRow("not in code page") << u"a😀b"_qs << QByteArray("a?b") << false;
    QTest::newRow("empty") << QString() << QByteArray() << true;
}

void TestRecords::shiftJisText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, roundTrip);
    QCOMPARE(records::encodeSjis(text), bytes);
    if (roundTrip)
        QCOMPARE(records::decodeSjis(bytes), text);
}

void TestRecords::invalidShiftJisDecodesAsReplacement_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined single byte") << QByteArray("a\x80" "b") << u"a\uFFFDb"_qs;
    QTest::newRow("cut-off lead byte") << QByteArray("12\x81") << u"12\uFFFD"_qs;
    QTest::newRow("bad trail byte") << QByteArray("\x81\x20" "x") << u"\uFFFD x"_qs;
    QTest::newRow("run of bad bytes") << QByteArray("\xFD\xFE\xFF") << u"\uFFFD\uFFFD\uFFFD"_qs;
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << QString(u"a\0b"_qs);
}

void TestRecords::invalidShiftJisDecodesAsReplacement()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(records::decodeSjis(bytes), text);
}

void TestRecords::initialContentSavesAs203Lines()
{
    QByteArray expected;
    for (int i = 0; i < 200; ++i)
        expected += "\x81\x9F\x81\x9F\r\n";
    expected += "\r\n \r\n \r\n";

    RecordBuffer buffer;
    QCOMPARE(buffer.lines().size(), 203);
    buffer.createEmpty(path("created.txt"), u"created.txt"_qs);
    QCOMPARE(readFile(path("created.txt")), expected);

    RecordBuffer reloaded;
    reloaded.replaceLine(0, "changed");
    reloaded.load(path("created.txt"), u"created.txt"_qs);
    QCOMPARE(reloaded.lines(), RecordBuffer().lines());
}

void TestRecords::loadSplitsLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    QTest::newRow("empty file") << QByteArray() << L{};
    QTest::newRow("final line end adds no line") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << L{"a", "b"};
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << L{"a", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n\r\n") << L{"", "", "x", ""};
    QTest::newRow("lone CR stays in line") << QByteArray("a\rb\r\n") << L{"a\rb"};
    QTest::newRow("CR before CR LF") << QByteArray("a\r\r\n") << L{"a\r"};
}

void TestRecords::loadSplitsLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, lines);
    writeFile(path("split.txt"), file);
    RecordBuffer buffer;
    buffer.load(path("split.txt"), u"split.txt"_qs);
    // A file cut short is filled up to the 200 record lines with empty entries.
    QList<QByteArray> expected = lines;
    while (expected.size() < records::recordLineCount)
        expected << records::marker + records::marker;
    QCOMPARE(buffer.lines(), expected);
}

void TestRecords::readsRecordLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("error");
    const QByteArray kanjiDate = records::encodeSjis(u"令和6年5月6日"_qs);
    // "＝" is 81 81 and "檗" 9F 40: their bytes hold 81 9F across the boundary.
    const QByteArray straddling = records::encodeSjis(u"＝檗"_qs);

    QTest::newRow("empty entry") << empty << QByteArray() << 0 << QString();
    QTest::newRow("date and 83 seconds") << M + "2024/05/06" + M + "83" << QByteArray("2024/05/06") << 83 << QString();
    QTest::newRow("kanji date unchanged") << M + kanjiDate + M + "83" << kanjiDate << 83 << QString();
    QTest::newRow("date without time") << M + "2024/05/06" + M << QByteArray("2024/05/06") << 0 << QString();
    QTest::newRow("leading zeros") << M + "d" + M + "0083" << QByteArray("d") << 83 << QString();
    QTest::newRow("text before first marker") << "x" + M + "d" + M + "7" << QByteArray("d") << 7 << QString();
    QTest::newRow("marker bytes inside characters") << M + straddling + M + "5" << straddling << 5 << QString();
    QTest::newRow("no marker") << QByteArray("2024/05/06 83") << QByteArray() << 0 << QString();
    QTest::newRow("one marker") << M + "2024/05/06" << QByteArray() << 0 << QString();
    QTest::newRow("letters as time") << M + "d" + M + "abc" << QByteArray("d") << 0
                                     << u"'abc' は整数ではありません"_qs;
    QTest::newRow("third marker in time") << M + "d" + M + "1" + M + "2" << QByteArray("d") << 0
                                          << u"'1◆2' は整数ではありません"_qs;
}

void TestRecords::readsRecordLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, date);
    QFETCH(int, time);
    QFETCH(QString, error);
    // Through a file, at a previous-time and at a best-time line.
    for (const int k : {52, 148}) {
        RecordBuffer buffer;
        buffer.replaceLine(k, line);
        buffer.save(path("read.txt"), u"read.txt"_qs);
        buffer.load(path("read.txt"), u"read.txt"_qs);
        const records::Records r = records::scan(buffer);
        QCOMPARE(r[k].datetext, date);
        if (error.isEmpty()) {
            QCOMPARE(records::timeOf(r[k]), time);
        } else {
            QCOMPARE(thrown<platform::EConvertError>([&] { records::timeOf(r[k]); }), error);
        }
    }
}

void TestRecords::combinationExamples_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::newRow("addition 1, 25 cells") << 0 << 0 << 0;
    QTest::newRow("subtraction 1, 100 cells") << 7 << 5 << 47;
    QTest::newRow("subtraction 2, 81 cells") << 8 << 4 << 52;
    QTest::newRow("multiplication 3, 25 cells") << 14 << 0 << 84;
    QTest::newRow("multiplication 3, 49 cells") << 14 << 2 << 86;
    QTest::newRow("multiplication 4, 64 cells") << 15 << 3 << 93;
    QTest::newRow("multiplication 4, 100 cells") << 15 << 5 << 95;
}

void TestRecords::combinationExamples()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, index);
    QCOMPARE(records::combinationIndex(type, size), index);
}

void TestRecords::everyCombinationReadsWhatItWrites()
{
    const records::Records blank = records::scan(RecordBuffer());
    QSet<int> seen;
    for (int type = 0; type < 16; ++type) {
        for (int size = 0; size < 6; ++size) {
            const int c = records::combinationIndex(type, size);
            QVERIFY(c >= 0 && c < records::combinationCount);
            QVERIFY2(!seen.contains(c), qPrintable(QString::number(c)));
            seen.insert(c);

            RecordBuffer buffer;
            const QByteArray previousDate = "P" + QByteArray::number(c);
            const QByteArray bestDate = "B" + QByteArray::number(c);
            buffer.replaceLine(96 + c, records::recordLine(bestDate, 1000 + c));
            buffer.replaceLine(c, records::recordLine(previousDate, c));
            buffer.save(path("all.txt"), u"all.txt"_qs);
            buffer.load(path("all.txt"), u"all.txt"_qs);
            const records::Records r = records::scan(buffer);
            QCOMPARE(r[c].datetext, previousDate);
            QCOMPARE(records::timeOf(r[c]), c);
            QCOMPARE(r[96 + c].datetext, bestDate);
            QCOMPARE(records::timeOf(r[96 + c]), 1000 + c);
            for (int k = 0; k < records::recordLineCount; ++k) {
                if (k != c && k != 96 + c) {
                    QCOMPARE(r[k].datetext, blank[k].datetext);
                    QCOMPARE(r[k].timetext, blank[k].timetext);
                }
            }
        }
    }
    QCOMPARE(seen.size(), records::combinationCount);
}

void TestRecords::bestTimeRule_data()
{
    QTest::addColumn<QByteArray>("stored"); // the best-time line before the run
    QTest::addColumn<int>("run");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("date");
    const QByteArray today = "2026/12/15";
    QTest::newRow("none yet") << M + M << 95 << true << 95 << today;
    QTest::newRow("none yet, dated") << M + "2019/1/1" + M << 95 << true << 95 << today;
    QTest::newRow("stored zero is none") << M + "2019/1/1" + M + "0" << 95 << true << 95 << today;
    QTest::newRow("shorter") << M + "2019/1/1" + M + "83" << 82 << true << 82 << today;
    QTest::newRow("tie keeps the old date") << M + "2019/1/1" + M + "83" << 83 << false << 83
                                            << QByteArray("2019/1/1");
    QTest::newRow("longer") << M + "2019/1/1" + M + "83" << 600 << false << 83 << QByteArray("2019/1/1");
    QTest::newRow("leading zeros, tie") << M + "old" + M + "083" << 83 << false << 83 << QByteArray("old");
    QTest::newRow("leading zeros, shorter") << M + "old" + M + "083" << 9 << true << 9 << today;
    QTest::newRow("run of zero seconds") << M + "old" + M + "5" << 0 << true << 0 << today;
    QTest::newRow("stored date kept as bytes") << M + "\xfd\xa0" + M + "10" << 11 << false << 10
                                               << QByteArray("\xfd\xa0");
}

void TestRecords::bestTimeRule()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, run);
    QFETCH(bool, isNew);
    QFETCH(int, seconds);
    QFETCH(QByteArray, date);
    RecordBuffer buffer;
    buffer.replaceLine(96, stored);
    // Read as the size step reads it.
    const records::t100data record = records::scan(buffer)[96];
    const records::BestTime best =
        records::bestTimeAfter(records::timeOf(record), record.datetext, run, "2026/12/15");
    QCOMPARE(best.isNew, isNew);
    QCOMPARE(best.seconds, seconds);
    QCOMPARE(best.datetext, date);
}

void TestRecords::sheetPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << u"/p/date"_qs << u"たろう"_qs << u"/p/date/たろう.txt"_qs;
    QTest::newRow("folder ending in /") << u"/p/date/"_qs << u"a.b"_qs << u"/p/date/a.b.txt"_qs;
    QTest::newRow("empty name") << u"/p/date"_qs << QString() << u"/p/date/.txt"_qs;
}

void TestRecords::sheetPaths()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(records::sheetPath(folder, name), path);
}

void TestRecords::badTimeTextOnlyMattersWhereRead()
{
    RecordBuffer buffer;
    buffer.replaceLine(3, M + "d" + M + "abc");
    buffer.replaceLine(99, M + "d" + M + "x1");
    buffer.replaceLine(0, M + "today" + M + "83");
    buffer.replaceLine(96, M + "best" + M);
    const records::Records r = records::scan(buffer); // scanning converts nothing
    QCOMPARE(r[0].datetext, QByteArray("today"));
    QCOMPARE(records::timeOf(r[0]), 83);
    QCOMPARE(r[96].datetext, QByteArray("best"));
    QCOMPARE(records::timeOf(r[96]), 0);
    QCOMPARE(thrown<platform::EConvertError>([&] { records::timeOf(r[3]); }),
             u"'abc' は整数ではありません"_qs);
}

void TestRecords::linesAfterRecordLinesChangeNothing()
{
    RecordBuffer plain;
    for (int k = 0; k < 200; ++k)
        plain.replaceLine(k, records::recordLine("d" + QByteArray::number(k), k));
    plain.save(path("plain.txt"), u"plain.txt"_qs);
    const QByteArray tail = crlfJoined({M + "late" + M + "1", M + M + M + M, M + "x", "", M + "y" + M + "zz"});
    writeFile(path("tail.txt"), readFile(path("plain.txt")) + tail);

    RecordBuffer withTail;
    withTail.load(path("tail.txt"), u"tail.txt"_qs);
    QCOMPARE(withTail.lines().size(), 203 + 5);
    const records::Records a = records::scan(plain);
    const records::Records b = records::scan(withTail);
    for (int k = 0; k < records::recordLineCount; ++k) {
        QCOMPARE(b[k].datetext, a[k].datetext);
        QCOMPARE(b[k].timetext, a[k].timetext);
    }
}

void TestRecords::createEmptyReplacesRecordLinesOnly_data()
{
    QTest::addColumn<QList<QByteArray>>("loaded");
    QTest::addColumn<QList<QByteArray>>("created");
    QList<QByteArray> sheet;
    for (int k = 0; k < 200; ++k)
        sheet << records::recordLine("2024/01/02", k + 1);
    const QList<QByteArray> further = {"", "memo \x82\xA0", M + "kept" + M + "9", "\x80\xFF"};
    QTest::newRow("sheet with further lines") << sheet + further << emptyEntries() + further;
    QTest::newRow("sheet without further lines") << sheet << emptyEntries();
    QTest::newRow("short file") << sheet.mid(0, 10) << emptyEntries();
}

void TestRecords::createEmptyReplacesRecordLinesOnly()
{
    QFETCH(QList<QByteArray>, loaded);
    QFETCH(QList<QByteArray>, created);
    writeFile(path("old.txt"), crlfJoined(loaded));
    RecordBuffer buffer;
    buffer.load(path("old.txt"), u"old.txt"_qs);
    buffer.createEmpty(path("new.txt"), u"new.txt"_qs);
    QCOMPARE(buffer.lines(), created);
    QCOMPARE(readFile(path("new.txt")), crlfJoined(created));
    QCOMPARE(readFile(path("old.txt")), crlfJoined(loaded));
}

void TestRecords::replaceOutsideBufferChangesNothing()
{
    RecordBuffer buffer;
    const QList<QByteArray> before = buffer.lines();
    for (const int k : {-1, int(before.size()), 1000})
        buffer.replaceLine(k, "x");
    QCOMPARE(buffer.lines(), before);

    // A sheet cut short still takes a run's two lines.
    writeFile(path("short.txt"), crlfJoined({empty, empty}));
    buffer.load(path("short.txt"), u"short.txt"_qs);
    buffer.replaceLine(96 + 95, records::recordLine("d", 7));
    buffer.replaceLine(95, records::recordLine("d", 7));
    QCOMPARE(records::timeOf(records::scan(buffer)[191]), 7);
    QCOMPARE(records::timeOf(records::scan(buffer)[95]), 7);
}

void TestRecords::unchangedLinesSurviveByteForByte()
{
    QList<QByteArray> lines = emptyEntries();
    lines[1] = M + "\x80\xFD\xFE\xFF" + M + "5";   // bytes that are no Shift-JIS at all
    lines[2] = M + "\x81" + M + "6";               // lead byte swallowing a marker byte
    lines[3] = QByteArray("nul\0inside", 10);
    lines[4] = "lone\rcr";
    lines[150] = M + "\xE0" + M;
    lines << "" << "\x81" << QByteArray(5000, '\x9F');
    writeFile(path("odd.txt"), crlfJoined(lines));

    RecordBuffer buffer;
    buffer.load(path("odd.txt"), u"odd.txt"_qs);
    QCOMPARE(buffer.lines(), lines);
    const QByteArray today = records::encodeSjis(u"2024/05/06"_qs);
    buffer.replaceLine(96 + 5, records::recordLine(today, 70));
    buffer.replaceLine(5, records::recordLine(today, 71));
    buffer.save(path("odd.txt"), u"odd.txt"_qs);

    lines[101] = M + "2024/05/06" + M + "70";
    lines[5] = M + "2024/05/06" + M + "71";
    QCOMPARE(readFile(path("odd.txt")), crlfJoined(lines));
}

void TestRecords::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << u"missing folder"_qs;
    QTest::newRow("folder is a file") << u"folder is a file"_qs;
    QTest::newRow("path is a folder") << u"path is a folder"_qs;
    QTest::newRow("name too long") << u"name too long"_qs;
}

void TestRecords::failedSaveKeepsOldFile()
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

    RecordBuffer buffer;
    const QString shown = u"a:\\100dozi.txt"_qs;
    QCOMPARE(thrown<platform::EFCreateError>([&] { buffer.save(target, shown); }),
             u"ファイル a:\\100dozi.txt を作成できません"_qs);
    QCOMPARE(buffer.lines(), RecordBuffer().lines());

    if (kind == u"folder is a file")
        QCOMPARE(readFile(sub), oldContent);
    else if (kind == u"path is a folder")
        QVERIFY(QFileInfo(target).isDir());
    else if (kind == u"missing folder")
        QVERIFY(!QFileInfo::exists(sub));
    if (QFileInfo(sub).isDir())
        QCOMPARE(QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 kind == u"path is a folder" ? QStringList{u"sheet.txt"_qs} : QStringList());
}

void TestRecords::failedWriteKeepsOldFile()
{
    // A file size limit makes the write itself fail after the file was made.
    const QByteArray oldContent = "old\r\n";
    writeFile(path("limited.txt"), oldContent);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    RecordBuffer buffer;
    const std::optional<QString> message =
        thrown<platform::EWriteError>([&] { buffer.save(path("limited.txt"), u"limited.txt"_qs); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(message.has_value());
    QCOMPARE(readFile(path("limited.txt")), oldContent);
    QCOMPARE(QDir(m_dir->path()).entryList({u"limited*"_qs}, QDir::Files | QDir::Hidden),
             QStringList{u"limited.txt"_qs});
}

void TestRecords::saveFollowsTheSheetsPermissions_data()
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

void TestRecords::saveFollowsTheSheetsPermissions()
{
    QFETCH(int, oldMode);
    QFETCH(bool, lockFolder);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(u"sheet.txt"_qs);
    // Longer than the new content, so that a file written in place shows
    // whether it was cut to its new length.
    const QByteArray oldContent = crlfJoined(emptyEntries() << QByteArray(5000, 'x'));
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

    RecordBuffer buffer;
    buffer.replaceLine(0, records::recordLine("2024/05/06", 83));
    const std::optional<QString> error =
        thrown<platform::EFCreateError>([&] { buffer.save(sheet, u"date/sheet.txt"_qs); });
    lock.reset();

    if (saved) {
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        QCOMPARE(readFile(sheet), crlfJoined(buffer.lines()));
        QCOMPARE(modeOf(sheet), oldMode >= 0 ? oldMode : 0600);
    } else {
        QCOMPARE(error, u"ファイル date/sheet.txt を作成できません"_qs);
        if (oldMode >= 0)
            QCOMPARE(readFile(sheet), oldContent);
        QCOMPARE(modeOf(sheet), oldMode);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             oldMode >= 0 || saved ? QStringList{u"sheet.txt"_qs} : QStringList());
}

void TestRecords::initTestCase()
{
    m_dir.emplace();
    m_canMount = runningAsRoot() && unshare(CLONE_NEWNS) == 0
                 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestRecords::saveKeepsTheSheetWholeAndItsOwners_data()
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

void TestRecords::saveKeepsTheSheetWholeAndItsOwners()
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

    RecordBuffer buffer;
    writeFile(top.filePath(u"new.txt"_qs), newContent);
    buffer.load(top.filePath(u"new.txt"_qs), u"new.txt"_qs);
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
        return saveEnd([&] { buffer.save(sheet, name); });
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

void TestRecords::interruptedSaveInPlaceLeavesOneWholeContent_data()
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

void TestRecords::interruptedSaveInPlaceLeavesOneWholeContent()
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
    // What the saver saves in turn, readable by the pupil.
    const QString saver = copyOfSaver(top.path());
    QVERIFY(!saver.isEmpty());
    const QString contents[2] = {top.filePath(u"shorter"_qs), top.filePath(u"longer"_qs)};
    writeFile(contents[0], shorter);
    writeFile(contents[1], longer);
    for (const QString& file : contents)
        setOwnership(file, root, 0, 0644);

    QRandomGenerator random(17);
    for (int round = 0; round < rounds; ++round) {
        int ready = -1;
        const pid_t saving = startSaver(saver, pupil, sheet, contents[0], contents[1], &ready);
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

void TestRecords::twoSavesAtOnceLeaveTheLaterWhole_data()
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

void TestRecords::twoSavesAtOnceLeaveTheLaterWhole()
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
    RecordBuffer buffers[2];
    for (int i = 0; i < 2; ++i) {
        writeFile(sheet, contents[i]);
        buffers[i].load(sheet, u"sheet.txt"_qs);
    }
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
                const int end = saveEnd([&] { buffers[i].save(sheet, u"sheet.txt"_qs); });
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

namespace {

// A process of another account that takes `step` over and over, from when
// the object is made until it is stopped; a step that fails ends it.
class Rival {
public:
    Rival(const Account& who, const std::function<bool()>& step)
    {
        m_memory = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (m_memory == MAP_FAILED)
            return;
        auto* stopped = new (m_memory) std::atomic<int>(0);
        m_child = fork();
        if (m_child == 0) {
            if (!become(who))
                _exit(99);
            while (!stopped->load())
                if (!step())
                    _exit(1);
            _exit(0);
        }
    }
    ~Rival() { stop(); }
    Rival(const Rival&) = delete;
    Rival& operator=(const Rival&) = delete;

    // Gives 0 when no step failed.
    int stop()
    {
        int status = -1;
        if (m_child > 0) {
            static_cast<std::atomic<int>*>(m_memory)->store(1);
            waitpid(std::exchange(m_child, -1), &status, 0);
        }
        if (m_memory != MAP_FAILED)
            munmap(std::exchange(m_memory, MAP_FAILED), sizeof(std::atomic<int>));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void* m_memory = MAP_FAILED;
    pid_t m_child = -1;
};

// Holds the lock of `file` in a child process as `who`, from when it
// returns to the end of the object: a reader's lock, or that of a save
// stopped (SIGSTOP) while it writes.
class LockHolder {
public:
    LockHolder(const QString& file, const Account& who, bool stopped)
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_child = fork();
        if (m_child == 0) {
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
        m_holding = m_child > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder()
    {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

// The exit code of `child`, or 128 + the signal that ended it; -1 when it is
// still running after `seconds`, when it is killed.
int endOf(pid_t child, int seconds)
{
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

} // namespace

void TestRecords::aLockThatDoesNotComeFailsTheSave_data()
{
    QTest::addColumn<QString>("folder"); // the class's, where the sheet is replaced, or root's: in place
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("stopped");
    // Anybody who may read a file may take its lock.
    QTest::newRow("a reader's lock, replacing") << "class" << "other pupil" << false;
    QTest::newRow("a reader's lock, in place") << "root's" << "other pupil" << false;
    QTest::newRow("a stopped save's lock, in place") << "root's" << "pupil" << true;
}

void TestRecords::aLockThatDoesNotComeFailsTheSave()
{
    QFETCH(QString, folder);
    QFETCH(QString, holder);
    QFETCH(bool, stopped);
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, folder);
    const QString sheet = dir + u"/sheet.txt"_qs;
    const QByteArray old = sheetBytes("2024/05/05", 83, 100);
    writeFile(sheet, old);
    setOwnership(sheet, pupil, pupil.gid, 0644);
    const LockHolder lock(sheet, accountNamed(holder), stopped);
    QVERIFY(lock.holding());

    // The save ends within seconds, reporting the write failure.
    const RecordBuffer buffer = recordOfARun();
    const pid_t saving = fork();
    if (saving == 0)
        _exit(become(pupil) ? saveEnd([&] { buffer.save(sheet, u"sheet.txt"_qs); }) : 99);
    QCOMPARE(endOf(saving, 20), int(WriteFailed));
    QCOMPARE(readFile(sheet), old);
    QCOMPARE(entriesOf(dir), QStringList{u"sheet.txt"_qs});

    // A program set up as the drill is, waiting for the lock, is ended by
    // SIGTERM meanwhile.
    const QString saver = copyOfSaver(top.path());
    QVERIFY(!saver.isEmpty());
    const QString content = top.filePath(u"content"_qs);
    writeFile(content, sheetBytes("2024/05/06", 84, 100));
    setOwnership(content, root, 0, 0644);
    int ready = -1;
    const pid_t program = startSaver(saver, pupil, sheet, content, content, &ready);
    QVERIFY(program > 0);
    close(ready);
    usleep(500000);
    kill(program, SIGTERM);
    QCOMPARE(endOf(program, 2), 128 + SIGTERM);
    QCOMPARE(readFile(sheet), old);
}

void TestRecords::newContentIsNeverReadableByOthers()
{
    // A sheet that only its pupil may read, in the class's folder, where
    // another pupil looks for any other file to read while it is saved.
    if (!runningAsRoot())
        QSKIP("the sheets of other accounts need a test run as root");
    QTemporaryDir top;
    const QString dir = makeSheetFolder(top, u"class"_qs);
    const QString sheet = dir + u"/sheet.txt"_qs;
    writeFile(sheet, empty);
    setOwnership(sheet, pupil, pupil.gid, 0600);
    RecordBuffer buffer;
    buffer.replaceLine(records::recordLineCount + 1, QByteArray(8000000, 's'));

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
            if (saveEnd([&] { buffer.save(sheet, u"sheet.txt"_qs); }) != Saved)
                return 1;
        return 0;
    });
    QCOMPARE(spy.stop(), 0);
    QCOMPARE(saves, 0);
    QCOMPARE(ownershipOf(sheet), (Ownership{pupil.uid, pupil.gid, 0600}));
}

void TestRecords::newSheetsAppearOnlyWhole()
{
    // A save killed while it makes a new sheet leaves no sheet or a whole
    // one, never an empty one that the listing would offer.
    QTemporaryDir dir;
    const QByteArray whole = crlfJoined(RecordBuffer().lines());
    QRandomGenerator random(5);
    for (int round = 0; round < 30; ++round) {
        const pid_t maker = fork();
        if (maker == 0) {
            for (int i = 0;; ++i) {
                RecordBuffer buffer;
                buffer.createEmpty(dir.filePath(u"%1-%2.txt"_qs.arg(round).arg(i)), u"new.txt"_qs);
            }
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
    RecordBuffer().save(dir.filePath(u"next.txt"_qs), u"next.txt"_qs);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), sheets.size() + 1);
}

void TestRecords::leftoversOfEndedSavesAreRemoved()
{
    if (!runningAsRoot())
        QSKIP("a file of another account needs a test run as root");
    QTemporaryDir dir;
    // The program's own leftovers, and files it must never take: another
    // pupil's, another program's (of the user's, under a like name), and
    // names that are only like the program's own.
    const QStringList mine{u".hyakumasu-Ab12Cd.tmp"_qs, u".hyakumasu-Ef34Gh.tmp"_qs},
        others{u".hyakumasu-Ij56Kl.tmp"_qs, u".draft1.tmp"_qs, u"notes.tmp"_qs, u".hyakumasu-Mn78Op.tmp.txt"_qs,
               u".hyakumasu-Qr9.tmp"_qs};
    for (const QString& name : mine + others)
        writeFile(dir.filePath(name), "part of a sheet");
    setOwnership(dir.filePath(u".hyakumasu-Ij56Kl.tmp"_qs), pupil, pupil.gid, 0600);
    // A save still writing ".hyakumasu-Ef34Gh.tmp" holds its lock.
    std::optional<LockHolder> writing;
    writing.emplace(dir.filePath(mine[1]), root, false);
    QVERIFY(writing->holding());

    RecordBuffer buffer;
    buffer.save(dir.filePath(u"sheet.txt"_qs), u"sheet.txt"_qs);
    QStringList left = entriesOf(dir.path());
    left.sort();
    QStringList expected = QStringList{mine[1], u"sheet.txt"_qs} + others;
    expected.sort();
    QCOMPARE(left, expected);

    writing.reset(); // the save ends
    buffer.save(dir.filePath(u"sheet.txt"_qs), u"sheet.txt"_qs);
    left = entriesOf(dir.path());
    left.sort();
    expected.removeOne(mine[1]);
    QCOMPARE(left, expected);
}

void TestRecords::plantedLinksAreNotFollowed_data()
{
    // The sheet folder: the class's (teacher's, 2775), a sticky one (root's,
    // 1777), or one that another pupil made (running the program first).
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("links");  // the owners of the links from the sheet to the pupil's notes
    QTest::addColumn<bool>("followed");
    QTest::newRow("link of the pupil who saves") << "class" << QStringList{u"pupil"_qs} << true;
    QTest::newRow("link of root") << "class" << QStringList{u"root"_qs} << true;
    QTest::newRow("link of the folder's owner") << "class" << QStringList{u"teacher"_qs} << false;
    QTest::newRow("link of another pupil") << "class" << QStringList{u"other pupil"_qs} << false;
    QTest::newRow("sticky folder, link of its owner") << "sticky" << QStringList{u"root"_qs} << true;
    QTest::newRow("sticky folder, link of another pupil") << "sticky" << QStringList{u"other pupil"_qs} << false;
    QTest::newRow("pupil's link to another pupil's link")
        << "class" << QStringList{u"pupil"_qs, u"other pupil"_qs} << false;
    QTest::newRow("folder another pupil made, link of that pupil")
        << "other pupil's" << QStringList{u"other pupil"_qs} << false;
    QTest::newRow("folder another pupil made, link of the pupil who saves")
        << "other pupil's" << QStringList{u"pupil"_qs} << true;
}

void TestRecords::plantedLinksAreNotFollowed()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, links);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const QString notes = makePupilsNotes(top);
    const QString dir = makeSheetFolder(top, folder);
    // sheet.txt -> (hop1.txt ->) notes.txt
    QString target = notes;
    for (qsizetype i = links.size() - 1; i >= 0; --i) {
        const QString link = dir + (i ? u"/hop%1.txt"_qs.arg(i) : u"/sheet.txt"_qs);
        QVERIFY(QFile::link(target, link));
        const Account owner = accountNamed(links[i]);
        QCOMPARE(lchown(QFile::encodeName(link).constData(), owner.uid, owner.gid), 0);
        target = link;
    }
    QCOMPARE(pupilSeesAndSaves(dir, u"sheet"_qs), followed ? Saved : CannotCreate);
    QCOMPARE(readFile(notes), followed ? crlfJoined(recordOfARun().lines()) : notesContent);
    QVERIFY(QFileInfo(dir + u"/sheet.txt"_qs).isSymLink());
}

void TestRecords::plantedSheetFoldersAreNotFollowed_data()
{
    QTest::addColumn<QString>("owner"); // of the link "date" in the class's program folder
    QTest::addColumn<bool>("followed");
    QTest::newRow("link of the pupil who saves") << "pupil" << true;
    QTest::newRow("link of root") << "root" << true;
    QTest::newRow("link of another pupil") << "other pupil" << false;
}

void TestRecords::plantedSheetFoldersAreNotFollowed()
{
    // In a program folder that the class may write, another pupil puts a
    // link in place of "date", to the pupil's home: the pupil's notes would
    // be listed as a sheet and overwritten by a run.
    QFETCH(QString, owner);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const QString notes = makePupilsNotes(top);
    const QString home = QFileInfo(notes).path();
    const QString program = top.filePath(u"program"_qs);
    makeFolder(program, teacher, classGroup, 02775);
    const QString dir = program + u"/date"_qs;
    QVERIFY(QFile::link(home, dir));
    const Account linkOwner = accountNamed(owner);
    QCOMPARE(lchown(QFile::encodeName(dir).constData(), linkOwner.uid, linkOwner.gid), 0);

    QCOMPARE(pupilSeesAndSaves(dir, u"notes"_qs), followed ? Saved : CannotCreate);
    QCOMPARE(readFile(notes), followed ? crlfJoined(recordOfARun().lines()) : notesContent);
}

void TestRecords::swappedLinksAreNeverFollowed()
{
    // In the class's folder, another pupil swaps, over and over, the pupil's
    // own link to the pupil's sheet with a link of theirs to the pupil's
    // notes: a save that checked one link and then read the other would
    // write the notes.
    if (!runningAsRoot())
        QSKIP("the files of other accounts need a test run as root");
    QTemporaryDir top;
    const QString notes = makePupilsNotes(top);
    const QString real = QFileInfo(notes).path() + u"/sheet.txt"_qs;
    writeFile(real, empty);
    setOwnership(real, pupil, pupil.gid, 0644);
    const QString dir = makeSheetFolder(top, u"class"_qs);
    const QByteArray sheet = QFile::encodeName(dir + u"/sheet.txt"_qs), decoy = QFile::encodeName(dir + u"/decoy"_qs);
    QCOMPARE(symlink(QFile::encodeName(real).constData(), sheet.constData()), 0);
    QCOMPARE(lchown(sheet.constData(), pupil.uid, pupil.gid), 0);
    QCOMPARE(symlink(QFile::encodeName(notes).constData(), decoy.constData()), 0);
    QCOMPARE(lchown(decoy.constData(), otherPupil.uid, otherPupil.gid), 0);

    Rival swapper(otherPupil, [&] {
        return renameat2(AT_FDCWD, sheet.constData(), AT_FDCWD, decoy.constData(), RENAME_EXCHANGE) == 0;
    });
    // Each save either goes through the pupil's link or finds the other
    // pupil's and reports the file that cannot be created.
    const RecordBuffer buffer = recordOfARun();
    const int saves = inChild([&](int) {
        if (!become(pupil))
            return 99;
        bool saved = false;
        for (int i = 0; i < 300; ++i) {
            const int end = saveEnd([&] { buffer.save(QFile::decodeName(sheet), u"sheet.txt"_qs); });
            if (end != Saved && end != CannotCreate)
                return 1;
            saved = saved || end == Saved;
        }
        return saved ? 0 : 2;
    });
    QCOMPARE(swapper.stop(), 0);
    QCOMPARE(saves, 0);
    QCOMPARE(readFile(notes), notesContent);
    QCOMPARE(readFile(real), crlfJoined(buffer.lines()));
}

void TestRecords::saveKeepsAccessListsAndNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("access list giving the teacher write") << u"access list"_qs;
    QTest::newRow("extended attribute") << u"extended attribute"_qs;
    QTest::newRow("second name") << u"second name"_qs;
    QTest::newRow("no access list, in a folder with a default one") << u"default access list"_qs;
}

void TestRecords::saveKeepsAccessListsAndNames()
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

    RecordBuffer buffer;
    buffer.replaceLine(0, records::recordLine("2024/05/06", 84));
    QCOMPARE(inChild([&](int) { return become(pupil) ? saveEnd([&] { buffer.save(sheet, u"sheet.txt"_qs); }) : 99; }),
             int(Saved));
    QCOMPARE(readFile(sheet), crlfJoined(buffer.lines()));
    QCOMPARE(attributesOf(sheet), attributes);
    QCOMPARE(ownershipOf(sheet), owners);
    if (kind == u"second name")
        QCOMPARE(readFile(secondName), crlfJoined(buffer.lines()));
    QCOMPARE(entriesOf(dir), QStringList{u"sheet.txt"_qs});
}

void TestRecords::savesOnFatStickThroughFuse()
{
    // A FAT stick as a FUSE file system mounts it: no owners, modes, links
    // or reserved room, and no rename that refuses to replace.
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
    QVERIFY(run(u"fusefat"_qs, {u"-o"_qs, u"rw+"_qs, image, stick}));
    const auto unmount = qScopeGuard([stick] { umount2(QFile::encodeName(stick).constData(), MNT_DETACH); });
    const QString floppy = stick + u"/100dozi.txt"_qs;
    const QString shown = u"a:\\100dozi.txt"_qs;

    // Start with no floppy record file makes it.
    RecordBuffer buffer;
    QCOMPARE(thrown<platform::Exception>([&] { buffer.createEmpty(floppy, shown); }), std::nullopt);
    QCOMPARE(readFile(floppy), crlfJoined(RecordBuffer().lines()));
    // A run's end makes it grow.
    writeFile(top.filePath(u"longer.txt"_qs), sheetBytes("2024/05/06", 84, 20000));
    buffer.load(top.filePath(u"longer.txt"_qs), u"longer.txt"_qs);
    QCOMPARE(thrown<platform::Exception>([&] { buffer.save(floppy, shown); }), std::nullopt);
    QCOMPARE(readFile(floppy), sheetBytes("2024/05/06", 84, 20000));
    QCOMPARE(entriesOf(stick), QStringList{u"100dozi.txt"_qs});
}

void TestRecords::failedLoadKeepsBuffer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << u"missing file"_qs;
    QTest::newRow("folder") << u"folder"_qs;
    QTest::newRow("unreadable file") << u"unreadable file"_qs;
    QTest::newRow("FIFO") << u"FIFO"_qs;
}

void TestRecords::failedLoadKeepsBuffer()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"sheet.txt"_qs);
    std::optional<PermissionsRestorer> restore;
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(target));
    } else if (kind == u"unreadable file") {
        writeFile(target, crlfJoined(emptyEntries()));
        restore.emplace(target);
        QVERIFY(QFile::setPermissions(target, QFile::WriteOwner));
    } else if (kind == u"FIFO") {
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    }

    // Root reads an unreadable file unless it gives up the capabilities that let it.
    const bool dropRead = kind == u"unreadable file" && runningAsRoot();
    const auto giveBack = qScopeGuard([&] {
        if (dropRead)
            QVERIFY(setCapability(CAP_DAC_READ_SEARCH, true) && setDacOverride(true));
    });
    if (dropRead)
        QVERIFY(setCapability(CAP_DAC_READ_SEARCH, false) && setDacOverride(false));

    RecordBuffer buffer;
    buffer.replaceLine(7, "kept");
    const QList<QByteArray> before = buffer.lines();
    QCOMPARE(thrown<platform::EFOpenError>([&] { buffer.load(target, u"date/はなこ.txt"_qs); }),
             u"ファイル date/はなこ.txt は開けません"_qs);
    QCOMPARE(buffer.lines(), before);
}

void TestRecords::floppyPathOfDriveA_data()
{
    QTest::addColumn<std::optional<QByteArray>>("driveA"); // nothing: not set
    QTest::addColumn<QString>("path");
    QTest::newRow("set") << std::optional<QByteArray>("/mnt/fd") << u"/mnt/fd/100dozi.txt"_qs;
    QTest::newRow("set with a final slash") << std::optional<QByteArray>("/mnt/fd/") << u"/mnt/fd/100dozi.txt"_qs;
    QTest::newRow("set but empty") << std::optional<QByteArray>("") << u"/media/floppy0/100dozi.txt"_qs;
    QTest::newRow("not set") << std::optional<QByteArray>() << u"/media/floppy0/100dozi.txt"_qs;
}

void TestRecords::floppyPathOfDriveA()
{
    QFETCH(std::optional<QByteArray>, driveA);
    QFETCH(QString, path);
    const QByteArray name = "HYAKUMASU_DRIVE_A";
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    const auto restore = qScopeGuard([&] { saved ? qputenv(name, *saved) : qunsetenv(name); });
    driveA ? qputenv(name, *driveA) : qunsetenv(name);
    QCOMPARE(rtl::MapDrivePath(u"a:\\100dozi.txt"_qs), path);
}

void TestRecords::listsGradeSheets()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"date"_qs);
    QVERIFY(QDir().mkpath(folder + u"/d.txt"_qs));
    for (const char* name : {"b.txt", "a.b.txt", "c.txt", ".txt", "e.TXT", "f.txt.bak", "たろう.txt"})
        writeFile(folder + u'/' + QString::fromUtf8(name), empty);
    QVERIFY(QFile::setPermissions(folder + u"/c.txt"_qs, QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(folder + u"/d.txt"_qs, folder + u"/g.txt"_qs));   // link to a folder
    QVERIFY(QFile::link(folder + u"/gone"_qs, folder + u"/h.txt"_qs));    // dangling link

    QStringList names = records::listGradeSheets(folder);
    names.sort();
    QCOMPARE(names, QStringList({QString(), u"a.b"_qs, u"b"_qs, u"たろう"_qs}));
}

void TestRecords::listsOnlySheetsThatCanBeLoadedAndSaved()
{
    if (!runningAsRoot())
        QSKIP("sheets of other accounts need a test run as root");
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther));
    const struct {
        const char* name;
        Account owner;
        int mode;
    } sheets[] = {
        {"own.txt", pupil, 0600},
        {"write-only.txt", pupil, 0200},
        {"read-only.txt", pupil, 0400},
        {"class.txt", teacher, 0664},
        {"teacher's.txt", teacher, 0644},
        {"class, write-only.txt", teacher, 0620},
    };
    for (const auto& sheet : sheets) {
        const QString path = dir.filePath(QString::fromUtf8(sheet.name));
        writeFile(path, empty);
        setOwnership(path, sheet.owner, sheet.owner.uid == pupil.uid ? pupil.gid : classGroup, sheet.mode);
    }
    QByteArray listed;
    QCOMPARE(inChild([&](int out) {
                 if (!become(pupil))
                     return 99;
                 const QByteArray names = records::listGradeSheets(dir.path()).join(u'|').toUtf8();
                 return write(out, names.constData(), size_t(names.size())) == names.size() ? 0 : 98;
             }, &listed),
             0);
    QStringList names = QString::fromUtf8(listed).split(u'|');
    names.sort();
    QCOMPARE(names, (QStringList{u"class"_qs, u"own"_qs}));
}

void TestRecords::missingSheetFolderListsNothing()
{
    QVERIFY(records::listGradeSheets(path("no such folder")).isEmpty());
}

void TestRecords::plainSheetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("kana") << u"はなこ"_qs << true;
    QTest::newRow("prompt text") << u"名前を入力しましょう"_qs << true;
    QTest::newRow("blanks and dots") << u" a.b "_qs << true;
    QTest::newRow("three dots") << u"..."_qs << true;
    QTest::newRow("backslash") << u"a\\b"_qs << false;
    QTest::newRow("slash") << u"a/b"_qs << false;
    QTest::newRow("colon") << u"a:b"_qs << false;
    QTest::newRow("drive") << u"c:"_qs << false;
    QTest::newRow("dot") << u"."_qs << false;
    QTest::newRow("dot dot") << u".."_qs << false;
    QTest::newRow("nul") << QString(u"a\0b"_qs) << false;
    QTest::newRow("empty") << QString() << false;
}

void TestRecords::plainSheetNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(records::isPlainSheetName(name), plain);
}

void TestRecords::malformedFilesReadSafely_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one line end") << QByteArray("\r\n");
    QTest::newRow("short file") << crlfJoined({empty, M + "d" + M + "83"});
    QTest::newRow("no markers") << crlfJoined(QList<QByteArray>(210, "2024/05/06 83"));
    QTest::newRow("one marker each") << crlfJoined(QList<QByteArray>(210, M + "83"));
    QTest::newRow("very long lines") << crlfJoined(QList<QByteArray>(200, M + QByteArray(100000, 'x') + M + QByteArray(50000, '7')));
    QTest::newRow("huge number") << crlfJoined(QList<QByteArray>(200, M + M + "99999999999999999999"));
    QTest::newRow("invalid shift-jis") << crlfJoined(QList<QByteArray>(200, M + "\x80\xA0\xFD" + M + "\xFF\x81"));
    QTest::newRow("lone CR only") << QByteArray(M + M + "1\r" + M + M + "2\r").repeated(300);
    QTest::newRow("nul bytes") << QByteArray(M + M + QByteArray(1, '\0') + "\r\n").repeated(200);
    QTest::newRow("trailing lead byte") << QByteArray("\x81");

    QRandomGenerator random(20240506);
    const QByteArray alphabet = QByteArray("\x81\x9F\r\n0123456789ax \x80\xFC\xE0", 19) + QByteArray(1, '\0');
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(int(random.bounded(1, 4000)), '\0');
        for (char& b : bytes)
            b = random.bounded(3) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(alphabet.size()))];
        QTest::addRow("random %d", i) << bytes;
    }
}

void TestRecords::malformedFilesReadSafely()
{
    QFETCH(QByteArray, file);
    writeFile(path("bad.txt"), file);
    RecordBuffer buffer;
    buffer.load(path("bad.txt"), u"bad.txt"_qs);
    const records::Records r = records::scan(buffer);
    for (int k = 0; k < records::recordLineCount; ++k) {
        if (k >= buffer.lines().size() || buffer.lines()[k].count(M) < 2) {
            QVERIFY(r[k].datetext.isEmpty() && r[k].timetext.isEmpty());
        } else {
            QVERIFY(buffer.lines()[k].contains(r[k].datetext));
            QVERIFY(buffer.lines()[k].endsWith(r[k].timetext));
        }
        try {
            const std::int32_t seconds = records::timeOf(r[k]);
            QVERIFY(!r[k].timetext.isEmpty() || seconds == 0);
        } catch (const platform::EConvertError& e) {
            QVERIFY(e.message().endsWith(u"' は整数ではありません"_qs));
        }
        (void)records::decodeSjis(r[k].datetext);
    }
    // Saving and loading again gives back the same lines.
    buffer.save(path("bad2.txt"), u"bad2.txt"_qs);
    RecordBuffer again;
    again.load(path("bad2.txt"), u"bad2.txt"_qs);
    QCOMPARE(again.lines(), buffer.lines());
}

HM_TEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
