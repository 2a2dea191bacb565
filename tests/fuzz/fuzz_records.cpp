// Fuzz target for the record-file reader: arbitrary bytes as a record file
// go through everything the program does with such a file: load, reading the
// records (scan), the time of every record, writing a run's record lines
// back (replaceLine), save and load again, and the making of empty entries.
// Besides crashes and sanitizer reports it checks what must hold for any
// file:
//   - loading a file that exists never fails;
//   - saving and loading again gives the same lines;
//   - a record is the tail of its line: marker, date, marker, time;
//   - the time of a record is a whole number or EConvertError, nothing else;
//   - a record line written with a record's date reads back as that date
//     and the written time;
//   - replaceLine outside the buffer changes nothing;
//   - createEmpty gives 200 empty entries and keeps every further line.
// A broken rule aborts with a message on stderr.
//
// Built with clang, this is a libFuzzer target; otherwise driver.cpp gives it
// a main() that runs a corpus folder and pseudo-random inputs.

#include "main/records.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void broken(const char* rule, int line = -1)
{
    std::fprintf(stderr, "fuzz_records: broken rule: %s (line %d)\n", rule, line);
    std::abort();
}

void check(bool holds, const char* rule, int line = -1)
{
    if (!holds)
        broken(rule, line);
}

// The scratch files lie on a memory file system when there is one: saving
// syncs the file to its disk, which would make every input wait.
QString scratchFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

struct Scratch {
    QTemporaryDir dir{scratchFolder() + QStringLiteral("/fuzz_records.XXXXXX")};
    QString input = dir.filePath(QStringLiteral("input.txt"));
    QString saved = dir.filePath(QStringLiteral("saved.txt"));
};

Scratch& scratch()
{
    static Scratch s;
    if (!s.dir.isValid())
        broken("no temporary folder");
    return s;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        broken("cannot write the input file");
}

records::RecordBuffer loaded(const QString& path)
{
    records::RecordBuffer buffer;
    try {
        buffer.load(path, path);
    } catch (const platform::Exception&) {
        broken("loading an existing file failed");
    }
    return buffer;
}

void saveTo(const records::RecordBuffer& buffer, const QString& path)
{
    try {
        buffer.save(path, path);
    } catch (const platform::Exception&) {
        broken("saving into a writable folder failed");
    }
}

// The time of a record: its value, or nothing for a text that is no whole
// number. Any other exception escapes and ends the run.
std::optional<std::int32_t> timeOrNothing(const records::t100data& record)
{
    try {
        return records::timeOf(record);
    } catch (const platform::EConvertError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Scratch& s = scratch();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    writeFile(s.input, bytes);

    records::RecordBuffer buffer = loaded(s.input);
    const QList<QByteArray> lines = buffer.lines();

    // Saving and loading again gives the same lines.
    saveTo(buffer, s.saved);
    check(loaded(s.saved).lines() == lines, "save and load give the same lines");

    const records::Records found = records::scan(buffer);
    for (int k = 0; k < records::recordLineCount; ++k) {
        const records::t100data& record = found[k];
        if (k >= lines.size()) {
            check(record.datetext.isEmpty() && record.timetext.isEmpty(), "a missing line is an empty record", k);
            continue;
        }
        const QByteArray tail = records::marker + record.datetext + records::marker + record.timetext;
        const bool empty = record.datetext.isEmpty() && record.timetext.isEmpty();
        check(empty || lines[k].endsWith(tail), "a record is the tail of its line", k);

        const std::optional<std::int32_t> time = timeOrNothing(record);
        if (record.timetext.isEmpty())
            check(time == 0, "an empty time is 0", k);
        records::decodeSjis(record.datetext);
    }

    // A run's record lines, written as the completion step writes them:
    // the old date kept, a new time.
    for (int k : {0, 95, 96, 191, 199}) {
        const std::int32_t seconds = std::int32_t(k * 37 + int(size % 1000));
        buffer.replaceLine(k, records::recordLine(found[k].datetext, seconds));
    }
    const records::Records rewritten = records::scan(buffer);
    for (int k : {0, 95, 96, 191, 199}) {
        if (k >= lines.size())
            continue;
        check(rewritten[k].datetext == found[k].datetext, "a written date reads back", k);
        check(timeOrNothing(rewritten[k]) == std::int32_t(k * 37 + int(size % 1000)), "a written time reads back", k);
    }

    // Lines the buffer does not hold are left alone.
    const QList<QByteArray> before = buffer.lines();
    buffer.replaceLine(-1, "x");
    buffer.replaceLine(int(before.size()), "x");
    check(buffer.lines() == before, "replaceLine outside the buffer changes nothing");

    saveTo(buffer, s.saved);
    check(loaded(s.saved).lines() == before, "a changed buffer saves and loads the same");

    // Empty entries over whatever the file held.
    try {
        buffer.createEmpty(s.saved, s.saved);
    } catch (const platform::Exception&) {
        broken("createEmpty into a writable folder failed");
    }
    const QList<QByteArray> emptied = loaded(s.saved).lines();
    check(emptied.size() == qMax<qsizetype>(records::recordLineCount, before.size()), "createEmpty line count");
    for (int k = 0; k < records::recordLineCount; ++k)
        check(emptied[k] == records::marker + records::marker, "createEmpty writes empty entries", k);
    for (qsizetype k = records::recordLineCount; k < before.size(); ++k)
        check(emptied[k] == before[k], "createEmpty keeps further lines", int(k));
    return 0;
}
