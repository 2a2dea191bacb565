#include "main/records.h"

#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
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
    const int fd = platform::wholefile::openToRead(QFile::encodeName(path));
    const auto closeFile = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileSize)
        throw platform::EFOpenError::forPath(shownName);
    // Read up to one byte past the bound, so that a file that grew meanwhile
    // is refused as well.
    QByteArray data(qsizetype(st.st_size) + 1, '\0');
    qsizetype size = 0;
    for (;;) {
        if (size == data.size()) {
            if (size > maxFileSize)
                throw platform::EFOpenError::forPath(shownName);
            data.resize(std::min<qsizetype>(data.size() * 2, maxFileSize + 1));
        }
        const ssize_t n = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw platform::EFOpenError::forPath(shownName);
        if (n == 0)
            break;
        size += n;
    }
    data.truncate(size);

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
    QByteArray data;
    for (const QByteArray& line : m_lines)
        data += line + "\r\n";
    switch (platform::wholefile::save(QFile::encodeName(path), data)) {
    case platform::wholefile::Saved::done:
        return;
    case platform::wholefile::Saved::cannotCreate:
        throw platform::EFCreateError::forPath(shownName);
    case platform::wholefile::Saved::cannotWrite:
        throw platform::EWriteError();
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

QString sheetFileName(const QString& name)
{
    return name + QStringLiteral(".txt");
}

QString sheetPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return QString();
    return (folder.endsWith(u'/') ? folder : folder + u'/') + sheetFileName(name);
}

QStringList listGradeSheets(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    for (const platform::wholefile::Entry& entry : platform::wholefile::list(QFile::encodeName(folder))) {
        const QString name = QFile::decodeName(entry.name);
        // Only a sheet that can be loaded and that a finished run can be
        // saved to is offered. Its owner must be able to write it: the
        // permission to write alone would let root write any file.
        if (name.endsWith(QLatin1String(".txt"), Qt::CaseSensitive) && S_ISREG(entry.status.st_mode)
            && (entry.status.st_mode & S_IWUSR) && entry.readable && entry.writable)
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
