#include "main/records.h"

#include "platform/exceptions.h"
#include "platform/rtl.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace records {

namespace {

// Runs `input` through iconv from `from` to `to`. An input sequence that the
// target cannot take, or an incomplete one at the end, is skipped by `skip`
// bytes and replaced by `replacement`.
template <typename Skip>
QByteArray convert(const char* to, const char* from, const QByteArray& input,
                   const QByteArray& replacement, Skip skip)
{
    QByteArray out;
    if (input.isEmpty())
        return out;
    const iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return out;
    out.resize(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = size_t(input.size());
    size_t used = 0;
    while (inLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = size_t(out.size()) - used;
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        used = size_t(out.size()) - dstLeft;
        if (r != size_t(-1))
            break;
        if (errno == E2BIG || dstLeft < size_t(replacement.size())) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: an unconvertible or cut-off character.
        const size_t n = std::min(inLeft, std::max<size_t>(1, skip(static_cast<unsigned char>(*in))));
        in += n;
        inLeft -= n;
        std::copy(replacement.begin(), replacement.end(), out.data() + used);
        used += size_t(replacement.size());
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    out.truncate(qsizetype(used));
    return out;
}

// Length of the UTF-8 sequence that starts with `lead`.
size_t utf8Length(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Position of the first marker at or after `from`, walking whole Shift-JIS
// characters from the start of the line; -1 when there is none.
qsizetype findMarker(const QByteArray& line, qsizetype from)
{
    for (qsizetype i = 0; i + 1 < line.size(); ) {
        if (i >= from && line[i] == marker[0] && line[i + 1] == marker[1])
            return i;
        i += isLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
    }
    return -1;
}

// An open file, closed at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Writes all of `data` from the start of the file, in one write that is
// repeated only for what a short write left.
bool writeWhole(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The folder of a path, without a final "/".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

void syncFolder(const QByteArray& folder)
{
    const Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// Takes the exclusive lock of an open file, waiting for whoever holds it. A
// file system without locks leaves the file unlocked.
void lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Whether the link `link` in the folder `folder` may be followed. Anybody who
// may write a folder can put a link there; in a folder that others than its
// owner may write (its group or everybody has the write bit), only a link of
// this user or of the folder's owner is followed, as the kernel does in
// sticky folders, so that nobody can make a save write through a link to a
// file of this user's.
bool mayFollow(const struct stat& link, const struct stat& folder)
{
    return !(folder.st_mode & (S_IWGRP | S_IWOTH)) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file that a record file at `path` stands for: the path itself, or,
// where it is a link, the file it names through every further link, when
// each of them may be followed. Nothing when one may not, or when the links
// run in a circle. The result need not exist; its last part is no link at the
// time of the call.
std::optional<QByteArray> fileBehind(QByteArray path)
{
    for (int links = 0; links < 40; ++links) {
        struct stat link{};
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        const QByteArray folder = folderOf(path);
        struct stat dir{};
        if (::stat(folder.constData(), &dir) != 0 || !mayFollow(link, dir))
            return std::nullopt;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return std::nullopt;
        target.truncate(n);
        path = target.startsWith('/') ? target : folder + '/' + target;
    }
    return std::nullopt;
}

// Whether `name` is one of the names that saves give their new files:
// "." + six letters or digits + ".tmp".
bool isTemporaryName(const char* name)
{
    if (std::strlen(name) != 11 || name[0] != '.' || std::strcmp(name + 7, ".tmp") != 0)
        return false;
    return std::all_of(name + 1, name + 7, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A new file of a save, under a short hidden name in the folder of the file
// it is for; the listing passes over it, as it does not end in ".txt". It is
// locked while it is open, so that the removal of leftovers never takes a
// file that a save is still writing, and removed at the end of its scope
// unless it has taken the place of the file it was made for.
class NewFile {
public:
    explicit NewFile(const QByteArray& folder)
    {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            QByteArray name = folder + "/.XXXXXX.tmp";
            for (qsizetype i = name.size() - 10; i < name.size() - 4; ++i)
                name[i] = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            // Made as any new file of the user is, with the mode the umask
            // or the folder's default access list gives.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                  0666);
            if (fd < 0 && errno != EEXIST)
                return;
            if (fd < 0)
                continue;
            lockExclusively(fd);
            // The removal of leftovers may have taken the file before it was
            // locked; then another one is made.
            struct stat made{}, named{};
            if (::fstat(fd, &made) == 0 && ::lstat(name.constData(), &named) == 0 && made.st_ino == named.st_ino
                && made.st_dev == named.st_dev) {
                m_fd = fd;
                m_path = name;
            } else {
                ::close(fd);
            }
        }
    }
    ~NewFile()
    {
        if (m_fd >= 0) {
            if (!m_placed)
                ::unlink(m_path.constData());
            ::close(m_fd);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    // The file now has another name; its own is no longer removed.
    void placed() { m_placed = true; }

private:
    int m_fd = -1;
    QByteArray m_path;
    bool m_placed = false;
};

// Removes the new files that saves of this user left in `folder` when they
// were ended before they were done: those that no save holds locked.
void removeLeftovers(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat named{};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        const Descriptor file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened{};
        if (file.get() < 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &opened) != 0
            || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
            continue;
        ::unlink(path.constData());
    }
}

// The names of the extended attributes of a file (its access list among
// them), read by `list`; none where the file system keeps none. Nothing when
// they cannot be read.
template <typename List>
std::optional<QList<QByteArray>> attributeNames(List list)
{
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS ? std::optional(QList<QByteArray>()) : std::nullopt;
        QByteArray names(size, '\0');
        const ssize_t n = list(names.data(), size_t(names.size()));
        if (n < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (n < 0)
            return std::nullopt;
        names.truncate(n);
        QList<QByteArray> result = names.split('\0');
        result.removeAll(QByteArray());
        return result;
    }
}

// Gives the open file `to` exactly the extended attributes of the file
// `from` (a path without links): the same access list, the same others.
bool copyAttributes(const QByteArray& from, int to)
{
    const auto wanted = attributeNames([&](char* b, size_t n) { return ::llistxattr(from.constData(), b, n); });
    const auto present = attributeNames([&](char* b, size_t n) { return ::flistxattr(to, b, n); });
    if (!wanted || !present)
        return false;
    for (const QByteArray& name : *present)
        if (!wanted->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    for (const QByteArray& name : *wanted) {
        const ssize_t size = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(size, 0), '\0');
        if (size < 0 || ::lgetxattr(from.constData(), name.constData(), value.data(), size_t(size)) != size
            || ::fsetxattr(to, name.constData(), value.constData(), size_t(size), 0) != 0)
            return false;
    }
    return true;
}

// Makes the file `target`, which is not there, holding `data`. The data goes
// into a new file beside it that then takes the name, so the file appears
// only whole, and never in place of a file that took the name meanwhile. On
// a file system that can neither rename without replacing nor link (FAT),
// the file is made, exclusively, and then written.
void makeFile(const QByteArray& target, const QByteArray& data, const QString& shownName)
{
    {
        NewFile file(folderOf(target));
        if (!file.isOpen())
            throw platform::EFCreateError::forPath(shownName);
        if (!writeWhole(file.get(), data) || ::fsync(file.get()) != 0)
            throw platform::EWriteError();
        if (::renameat2(AT_FDCWD, file.path().constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            file.placed();
            syncFolder(folderOf(target));
            return;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw platform::EFCreateError::forPath(shownName);
        // The file's own name goes when `file` does.
        if (::link(file.path().constData(), target.constData()) == 0) {
            syncFolder(folderOf(target));
            return;
        }
        if (errno != EPERM && errno != ENOSYS && errno != ENOTSUP)
            throw platform::EFCreateError::forPath(shownName);
    }
    const Descriptor file(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw platform::EFCreateError::forPath(shownName);
    if (!writeWhole(file.get(), data) || ::fsync(file.get()) != 0) {
        ::unlink(target.constData());
        throw platform::EWriteError();
    }
}

// Replaces the file `target` (a path whose last part is no link) by a new
// file of the same folder that holds `data` and the old file's owner, group,
// mode and extended attributes (its access list), and returns true. Returns
// false, with the old file and the folder as they were, when that cannot be
// done: the old file has more names than one, no file can be made in the
// folder, what the old file has cannot all be given to the new one, or the
// folder refuses the replacement. Throws platform::EWriteError when the new
// file cannot be written in full; the old file is then kept.
bool replaceByNewFile(const QByteArray& target, const struct stat& old, const QByteArray& data)
{
    // A file with a second name is written in place, so that both names keep
    // showing one file.
    if (old.st_nlink > 1)
        return false;
    NewFile file(folderOf(target));
    if (!file.isOpen())
        return false;
    if (!writeWhole(file.get(), data))
        throw platform::EWriteError();
    // Each of owner, group and mode is changed only where it differs: some
    // file systems (FAT through FUSE) refuse any change of them. Owner and
    // group first, since changing them clears the set-user-id and
    // set-group-id bits, then the extended attributes, since an access list
    // sets the group bits, and the mode last.
    const mode_t mode = old.st_mode & 07777;
    struct stat made{};
    if (::fstat(file.get(), &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(file.get(), made.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                    made.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) != 0)
        return false;
    if (!copyAttributes(target, file.get()) || ::fstat(file.get(), &made) != 0)
        return false;
    // The system drops a set-group-id bit it does not allow without failing,
    // so the mode is read back.
    if (((made.st_mode & 07777) != mode && ::fchmod(file.get(), mode) != 0) || ::fstat(file.get(), &made) != 0
        || (made.st_mode & 07777) != mode || made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        return false;
    if (::fsync(file.get()) != 0)
        throw platform::EWriteError();
    if (::rename(file.path().constData(), target.constData()) != 0)
        return false;
    file.placed();
    syncFolder(folderOf(target));
    return true;
}

// Makes sure the file has the room for `size` bytes without changing it.
// A file system that cannot reserve space gets only a content that fits in
// the blocks the file already holds. A reservation that succeeds only in part
// gives back the blocks it took.
bool reserveRoom(int fd, const struct stat& st, off_t size)
{
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    const int error = errno;
    struct stat now{};
    if (::fstat(fd, &now) == 0 && now.st_blocks > st.st_blocks)
        ::ftruncate(fd, st.st_size); // frees the blocks past the end of the file
    return (error == EOPNOTSUPP || error == ENOSYS) && off_t(st.st_blocks) * 512 >= size;
}

// Writes `data` over the file `target` (a path whose last part is no link) in
// place, keeping its owner, group, mode, access list and names. It holds the
// file's lock from before the first byte to the flush, so that two saves in
// place one after the other each leave a whole content. The old bytes stay
// untouched until the room for the new ones is made sure of (the process's
// file-size limit, the space on the disk); then one write puts the whole new
// content at the start of the file, the file is cut to its length and
// flushed to the disk. The signals that end the program from outside are
// held meanwhile (platform/signals.h). A SIGKILL during the write can still
// leave the new bytes up to a page boundary followed by the old ones, and one
// between the write and the cut the old bytes past the new length; a power
// loss before the flush ends can leave any mix of old and new blocks.
void writeInPlace(const QByteArray& target, const QByteArray& data, const QString& shownName)
{
    const Descriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        throw platform::EFCreateError::forPath(shownName);
    lockExclusively(file.get());
    struct stat st{};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw platform::EFCreateError::forPath(shownName);
    const off_t size = off_t(data.size());
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        throw platform::EWriteError();
    if (!reserveRoom(file.get(), st, size))
        throw platform::EWriteError();
    if (!writeWhole(file.get(), data) || (st.st_size > size && ::ftruncate(file.get(), size) != 0)
        || ::fsync(file.get()) != 0)
        throw platform::EWriteError();
}

} // namespace

QByteArray encodeSjis(const QString& text)
{
    return convert("CP932", "UTF-8", text.toUtf8(), QByteArrayLiteral("?"), utf8Length);
}

QString decodeSjis(const QByteArray& bytes)
{
    return QString::fromUtf8(convert("UTF-8", "CP932", bytes, QByteArrayLiteral("\xEF\xBF\xBD"),
                                     [](unsigned char) { return size_t(1); }));
}

RecordBuffer::RecordBuffer()
{
    m_lines.fill(marker + marker, recordLineCount);
    m_lines << QByteArray() << QByteArray(" ") << QByteArray(" ");
}

void RecordBuffer::load(const QString& path, const QString& shownName)
{
    // Opened without waiting, so that a FIFO or a device in the file's place
    // is refused instead of holding the program.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw platform::EFOpenError::forPath(shownName);
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    for (;;) {
        char chunk[65536];
        const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw platform::EFOpenError::forPath(shownName);
        if (n == 0)
            break;
        data.append(chunk, n);
    }

    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const bool ended = end >= 0;
        if (!ended)
            end = data.size();
        qsizetype len = end - start;
        if (ended && len > 0 && data[end - 1] == '\r')
            --len;
        lines.append(data.mid(start, len));
        start = end + 1;
    }
    // A file cut short (not one the program wrote) gets the record lines it
    // lacks as empty entries, so a finished run always has its lines to
    // replace and is never lost.
    while (lines.size() < recordLineCount)
        lines.append(marker + marker);
    m_lines = std::move(lines);
}

void RecordBuffer::save(const QString& path, const QString& shownName) const
{
    const std::optional<QByteArray> target = fileBehind(QFile::encodeName(path));
    if (!target)
        throw platform::EFCreateError::forPath(shownName);
    removeLeftovers(folderOf(*target));
    QByteArray data;
    for (const QByteArray& line : m_lines)
        data += line + "\r\n";

    struct stat old{};
    if (::lstat(target->constData(), &old) != 0) {
        // A name the file system refuses, a missing folder and a folder
        // where no file can be made all fail as a file that cannot be
        // created.
        if (errno != ENOENT)
            throw platform::EFCreateError::forPath(shownName);
        makeFile(*target, data, shownName);
        return;
    }
    // An existing file must be one that may be written, the rule of the
    // sheet listing.
    if (!S_ISREG(old.st_mode) || !rtl::FileIsWritable(QFile::decodeName(*target)))
        throw platform::EFCreateError::forPath(shownName);
    if (!replaceByNewFile(*target, old, data))
        writeInPlace(*target, data, shownName);
}

void RecordBuffer::createEmpty(const QString& path, const QString& shownName)
{
    for (int k = 0; k < recordLineCount; ++k)
        replaceLine(k, marker + marker);
    save(path, shownName);
}

void RecordBuffer::replaceLine(int k, const QByteArray& bytes)
{
    if (k >= 0 && k < m_lines.size())
        m_lines[k] = bytes;
}

Records scan(const RecordBuffer& buffer)
{
    Records result;
    const QList<QByteArray>& lines = buffer.lines();
    for (int k = 0; k < recordLineCount && k < lines.size(); ++k) {
        const QByteArray& line = lines[k];
        const qsizetype first = findMarker(line, 0);
        const qsizetype second = first < 0 ? -1 : findMarker(line, first + marker.size());
        if (second < 0)
            continue;
        result[k].datetext = line.mid(first + marker.size(), second - first - marker.size());
        result[k].timetext = line.mid(second + marker.size());
    }
    return result;
}

std::int32_t timeOf(const t100data& record)
{
    if (record.timetext.isEmpty())
        return 0;
    return rtl::StrToInt(decodeSjis(record.timetext));
}

int combinationIndex(int typeNumber, int sizeNumber)
{
    return 6 * typeNumber + sizeNumber;
}

QByteArray recordLine(const QByteArray& dateBytes, std::int32_t seconds)
{
    return marker + dateBytes + marker + rtl::IntToStr(seconds).toLatin1();
}

BestTime bestTimeAfter(std::int32_t best, const QByteArray& bestDate, std::int32_t runSeconds,
                       const QByteArray& today)
{
    if (best == 0 || runSeconds < best)
        return {runSeconds, today, true};
    return {best, bestDate, false};
}

QString sheetPath(const QString& folder, const QString& name)
{
    return (folder.endsWith(u'/') ? folder : folder + u'/') + name + QStringLiteral(".txt");
}

QStringList listGradeSheets(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        if (!name.endsWith(QLatin1String(".txt"), Qt::CaseSensitive))
            continue;
        // Only a sheet that can be loaded and that a finished run can be
        // saved to is offered: not a link that a save would not follow.
        if (!rtl::FileIsWritable(info.filePath()) || !info.isReadable()
            || !fileBehind(QFile::encodeName(info.filePath())))
            continue;
        names.append(rtl::RemoveExtension(name));
    }
    return names;
}

bool isPlainSheetName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c == u'\\' || c == u'/' || c == u':' || c == QChar(0))
            return false;
    return true;
}

} // namespace records
