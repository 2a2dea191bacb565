#include "main/records.h"

#include "platform/exceptions.h"
#include "platform/rtl.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Holds back the signals that would end the program from outside (SIGTERM,
// SIGINT, SIGHUP...) for the life of the object; the faults of the program
// itself stay deliverable.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigfillset(&held);
        for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &m_saved);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_saved;
};

// Replaces the file `target` (a full path without links) by a new file of
// the same folder that holds `data` and the old file's owner, group and mode,
// and returns true. Returns false, with the old file and the folder as they
// were, when that cannot be done: no file can be made in the folder, the
// owner, group or mode cannot be given to it, or the folder refuses the
// replacement. Throws platform::EWriteError when the new file cannot be
// written in full; the old file is then kept.
bool replaceByNewFile(const QByteArray& target, const struct stat& old, const QByteArray& data)
{
    // A short name fits where the sheet's own name takes all the file
    // system allows; the listing passes over it, as it does not end in ".txt".
    QByteArray temporary = target.left(target.lastIndexOf('/') + 1) + ".XXXXXX.tmp";
    const Descriptor file(::mkostemps(temporary.data(), 4, O_CLOEXEC));
    if (file.get() < 0)
        return false;
    auto discard = qScopeGuard([&] { ::unlink(temporary.constData()); });

    if (!writeWhole(file.get(), data))
        throw platform::EWriteError();
    // Owner and group first: changing them clears the set-user-id and
    // set-group-id bits, which the mode then gives back.
    const mode_t mode = old.st_mode & 07777;
    struct stat made{};
    if (::fstat(file.get(), &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(file.get(), made.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                    made.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) != 0)
        return false;
    // The system drops a set-group-id bit it does not allow without failing,
    // so the mode is read back.
    if (::fchmod(file.get(), mode) != 0 || ::fstat(file.get(), &made) != 0 || (made.st_mode & 07777) != mode
        || made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        return false;
    if (::fsync(file.get()) != 0)
        throw platform::EWriteError();
    if (::rename(temporary.constData(), target.constData()) != 0)
        return false;
    discard.dismiss();
    const Descriptor folder(::open(target.left(std::max<qsizetype>(target.lastIndexOf('/'), 1)).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return true;
}

// Makes sure the file has the room for `size` bytes without changing it.
// A file system that cannot reserve space gets only a content that fits in
// the blocks the file already holds.
bool reserveRoom(int fd, const struct stat& st, off_t size)
{
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    return (errno == EOPNOTSUPP || errno == ENOSYS) && off_t(st.st_blocks) * 512 >= size;
}

// Writes `data` over the file `target` in place, keeping its owner, group,
// mode and links. The old bytes stay untouched until the room for the new
// ones is made sure of (the process's file-size limit, the space on the
// disk); then one write puts the whole new content at the start of the file,
// the file is cut to its length and flushed to the disk. Signals that would
// end the program from outside wait until that is done. A SIGKILL during the
// write can still leave the new bytes up to a page boundary followed by the
// old ones, and one between the write and the cut the old bytes past the new
// length; a power loss before the flush ends can leave any mix of old and new
// blocks.
void writeInPlace(const QByteArray& target, const QByteArray& data, const QString& shownName)
{
    const Descriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw platform::EFCreateError::forPath(shownName);
    const off_t size = off_t(data.size());
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        throw platform::EWriteError();
    if (!reserveRoom(file.get(), st, size))
        throw platform::EWriteError();
    const HeldSignals held;
    if (!writeWhole(file.get(), data) || (st.st_size > size && ::ftruncate(file.get(), size) != 0)
        || ::fsync(file.get()) != 0)
        throw platform::EWriteError();
}

// Puts `data` in place of the whole of the existing file at `path` (a link
// counts by its target): a new file beside it, with the old file's owner,
// group and mode, takes its place once it is complete; where that cannot be
// done, the file is written in place.
void replaceFile(const QString& path, const QByteArray& data, const QString& shownName)
{
    char resolved[PATH_MAX];
    struct stat old{};
    if (!::realpath(QFile::encodeName(path).constData(), resolved) || ::stat(resolved, &old) != 0
        || !S_ISREG(old.st_mode))
        throw platform::EFCreateError::forPath(shownName);
    const QByteArray target(resolved);
    if (!replaceByNewFile(target, old, data))
        writeInPlace(target, data, shownName);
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
    // The name is tried before anything is written: an existing file must be
    // one that may be written (the rule of the sheet listing), and a new one
    // is made, empty, at once. So a name the file system refuses, a missing
    // folder, a folder where no file can be made and a read-only file all
    // fail as a file that cannot be created.
    const bool existed = QFileInfo::exists(path);
    if (existed ? !rtl::FileIsWritable(path) : !QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw platform::EFCreateError::forPath(shownName);
    QByteArray data;
    for (const QByteArray& line : m_lines)
        data += line + "\r\n";
    try {
        replaceFile(path, data, shownName);
    } catch (const platform::Exception&) {
        // A file this save made is not left behind empty.
        if (!existed)
            QFile::remove(path);
        throw;
    }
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
        // saved to is offered.
        if (!rtl::FileIsWritable(info.filePath()) || !info.isReadable())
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
