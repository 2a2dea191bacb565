#pragma once
// Record files: the Shift-JIS text files that keep, for each of the 96 drills
// (problem type x grid size), the date and time of the latest and of the best
// recorded run, the record buffer `memo1` that holds the file in use, the
// reader that turns the buffer into `kirokudata`, and the listing of the sheet
// folder.
//
// File layout: lines 0..95 are the previous-time lines of combinations 0..95,
// lines 96..191 their best-time lines, lines 192..199 spare "◆◆" lines; every
// further line is ignored by readers and written back unchanged. A record line
// is "◆" + date text + "◆" + time in whole seconds; "◆◆" is an empty entry.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace records {

// Text <-> Shift-JIS (code page 932) bytes. Characters that code page 932
// cannot hold are written as "?"; bytes that are not valid Shift-JIS decode
// as U+FFFD, one per byte.
QByteArray encodeSjis(const QString& text);
QString decodeSjis(const QByteArray& bytes);

// The record marker "◆" in Shift-JIS.
inline const QByteArray marker("\x81\x9F", 2);

// The largest record file that is read: far more than any record file holds
// (some kilobytes), and little enough to read at once.
inline constexpr qsizetype maxFileSize = 1 << 20;

// Number of record lines at the start of every record file.
inline constexpr int recordLineCount = 200;
// Combinations of problem type and grid size, each with two record lines.
inline constexpr int combinationCount = 96;
// The previous-time line and the best-time line of combination c.
inline constexpr int previousLine(int c) { return c; }
inline constexpr int bestLine(int c) { return combinationCount + c; }

// The record buffer `memo1`: the lines of the record file in use, each kept as
// the file's own bytes without its line end, so that lines the program does
// not change are written back byte for byte.
class RecordBuffer {
public:
    // The content at start-up: 200 empty entries "◆◆", an empty line and two
    // lines of one blank each.
    RecordBuffer();

    // Replaces the whole content with the lines of the file. Lines end at
    // CR LF or at a lone LF; a line end after the last line adds no line.
    // Throws platform::EFOpenError naming `shownName` when the file is missing,
    // is not a regular file (a folder, a FIFO), is larger than maxFileSize,
    // cannot be read or lies behind a link that a save would not follow; the
    // buffer is then unchanged.
    void load(const QString& path, const QString& shownName);

    // Writes every line followed by CR LF as the whole content of the file,
    // creating it or replacing all of it, by the rules of saving a file
    // whole (platform/wholefile.h): the old file is kept as it was when the
    // save fails. Throws platform::EFCreateError naming `shownName` when the
    // file cannot be created or may not be written, and
    // platform::EWriteError when the new content cannot be written.
    void save(const QString& path, const QString& shownName) const;

    // Makes lines 0..199 empty entries (adding lines when the buffer holds
    // fewer), keeps every further line, then saves the buffer to `path`.
    // On a failed save the buffer keeps the empty entries.
    void createEmpty(const QString& path, const QString& shownName);

    // Replaces line k (from 0) with `bytes`; a line the buffer does not hold
    // is left alone.
    void replaceLine(int k, const QByteArray& bytes);

    const QList<QByteArray>& lines() const { return m_lines; }

private:
    QList<QByteArray> m_lines;
};

// One record, as the file's bytes.
struct t100data {
    QByteArray datetext; // between the line's first and second marker
    QByteArray timetext; // after the second marker, up to the end of the line
};

// `kirokudata`: the records of lines 0..199, indexed by line number.
using Records = std::array<t100data, recordLineCount>;

// Reads lines 0..199 of the buffer. Each line is split at its first two
// markers, found character by character (a marker never starts inside a
// two-byte character). A line with fewer than two markers, and a line the
// buffer does not hold, gives an empty record (empty date and time text).
Records scan(const RecordBuffer& buffer);

// The time of a record in seconds: 0 for an empty time text, otherwise the
// text as a decimal whole number; throws platform::EConvertError with the
// decoded text when it is not one.
std::int32_t timeOf(const t100data& record);

// 6 x type number (0..15) + size number (0..5), from 0 to 95.
int combinationIndex(int typeNumber, int sizeNumber);

// "◆" + date + "◆" + decimal seconds.
QByteArray recordLine(const QByteArray& dateBytes, std::int32_t seconds);

// A drill's best time after a finished run of `runSeconds`.
struct BestTime {
    std::int32_t seconds;
    QByteArray datetext;
    bool isNew; // the run set it, dated `today`
};

// The best-time rule: the run becomes the best time when there is none yet
// (a time of 0) or when it is strictly shorter; a tie keeps the old best time
// and its date. `best` and `bestDate` are the drill's best time and date as
// read before the run.
BestTime bestTimeAfter(std::int32_t best, const QByteArray& bestDate, std::int32_t runSeconds,
                       const QByteArray& today);

// The file name of the grade sheet `name`: the name with ".txt".
QString sheetFileName(const QString& name);

// The path of the grade sheet `name` in the sheet folder `folder`; empty,
// naming no file, when there is no sheet folder (an empty `folder`).
QString sheetPath(const QString& folder, const QString& name);

// The grade sheets of the sheet folder, as names without ".txt", in the order
// the folder lists them (no sorting). An entry counts when its name ends in
// ".txt" and it leads, by the link rule of platform/wholefile.h, to a regular
// file that its owner may write and that this user may read, as a load
// needs, and write, as a save needs. Dot-files count like any other file, so
// a file named ".txt" gives an empty name. A missing folder, or none (an
// empty `folder`), gives an empty list.
QStringList listGradeSheets(const QString& folder);

// Whether `name` can name a grade sheet: not empty, not "." or "..", and
// without "\", "/", ":" or NUL.
bool isPlainSheetName(const QString& name);

} // namespace records
