// Record files: Shift-JIS text, the record buffer, reading the records of a
// drill, how failed loads and saves are reported, and the listing of the
// sheet folder. Saving a file whole has tests of its own (test_wholefile).

#include "main/records.h"
#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "accounts.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using records::RecordBuffer;
using namespace accounts;

namespace {

// The marker separates an entry's fields: a record line reads marker, date, marker, time, and two
// markers alone form an entry with neither date nor time, the form each record line takes in a new
// buffer.
const QByteArray M = records::marker;
const QByteArray empty = M + M;

// Ends every line, the last one included, with CR LF, as saved files are laid out, so a list of
// lines can be compared with a file's bytes directly.
QByteArray crlfJoined(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + "\r\n";
    return out;
}

// One empty entry for each record line, as createEmpty writes them and as a load fills up a short
// file.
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

    void failedSavesAreReported();
    void failedLoadKeepsBuffer_data();
    void failedLoadKeepsBuffer();

    void floppyPathOfDriveA_data();
    void floppyPathOfDriveA();

    void listsGradeSheets();
    void listsOnlySheetsThatCanBeLoadedAndSaved();
    void missingSheetFolderListsNothing();
    void listingsNeverShowAnotherFoldersNames();
    void noSheetFolderWithoutProgramFolder();
    void plainSheetNames_data();
    void plainSheetNames();

    void malformedFilesReadSafely_data();
    void malformedFilesReadSafely();

private:
    // Made by initTestCase, so that listing the test functions makes none.
    std::optional<QTemporaryDir> m_dir;
    // Every name the tests use lands in the one folder of m_dir, so rows that reuse a name such as
    // split.txt overwrite the previous row's file; m_dir is empty until initTestCase has run.
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestRecords::initTestCase()
{
    m_dir.emplace();
}

void TestRecords::shiftJisText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("roundTrip");
    // The marker row ties the character to the two bytes that record files and records::marker
    // hold.
    QTest::newRow("marker") << u"◆"_qs << QByteArray("\x81\x9F") << true;
    QTest::newRow("full-width minus") << u"－"_qs << QByteArray("\x81\x7C") << true;
    QTest::newRow("ascii date") << u"2024/05/06"_qs << QByteArray("2024/05/06") << true;
    QTest::newRow("kanji date") << u"令和6年5月6日"_qs
                                << QByteArray("\x97\xDF\x98\x61" "6\x94\x4E" "5\x8C\x8E" "6\x93\xFA") << true;
    QTest::newRow("half-width kana") << u"ｱ"_qs << QByteArray("\xB1") << true;
    // A character outside the code page becomes '?', so these bytes decode to other text and only
    // encoding is compared.
    QTest::newRow("not in code page") << u"a😀b"_qs << QByteArray("a?b") << false;
    QTest::newRow("empty") << QString() << QByteArray() << true;
}

void TestRecords::shiftJisText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, roundTrip);
    QCOMPARE(records::encodeSjis(text), bytes);
    // Decoding is checked only where the bytes stand for the text alone.
    if (roundTrip)
        QCOMPARE(records::decodeSjis(bytes), text);
}

void TestRecords::invalidShiftJisDecodesAsReplacement_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Each undecodable byte or cut-off pair becomes one U+FFFD and decoding goes on with the next
    // byte.
    QTest::newRow("undefined single byte") << QByteArray("a\x80" "b") << u"a\uFFFDb"_qs;
    QTest::newRow("cut-off lead byte") << QByteArray("12\x81") << u"12\uFFFD"_qs;
    // With an invalid trail byte only the lead byte is replaced, so the space after it is decoded
    // as its own character.
    QTest::newRow("bad trail byte") << QByteArray("\x81\x20" "x") << u"\uFFFD x"_qs;
    QTest::newRow("run of bad bytes") << QByteArray("\xFD\xFE\xFF") << u"\uFFFD\uFFFD\uFFFD"_qs;
    // A NUL is kept as a character rather than ending the text; both sides are built with their
    // length so the NUL stays in them.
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
    // 200 empty entries of two markers each, then an empty line and two lines of a single space,
    // every line ending in CR LF: 203 lines in all.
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
    // Only CR LF and a lone LF end a line; a lone CR stays inside the line, and an empty file
    // gives no lines before the padding below.
    QTest::newRow("final line end adds no line") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << L{"a", "b"};
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << L{"a", "b"};
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\r\n\r\n") << L{"", "", "x", ""};
    QTest::newRow("lone CR stays in line") << QByteArray("a\rb\r\n") << L{"a\rb"};
    QTest::newRow("CR before CR LF") << QByteArray("a\r\r\n") << L{"a\r"};
    // maxFileSize − 2 bytes of 'x' plus CR LF is exactly maxFileSize bytes, read as one line; one
    // byte more fails to load, as failedLoadKeepsBuffer shows.
    QTest::newRow("largest file read") << QByteArray(records::maxFileSize - 2, 'x') + "\r\n"
                                       << L{QByteArray(records::maxFileSize - 2, 'x')};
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
    // Non-ASCII dates are compared as raw bytes: scan returns datetext without decoding it.
    const QByteArray kanjiDate = records::encodeSjis(u"令和6年5月6日"_qs);
    // "＝" is 81 81 and "檗" 9F 40: their bytes hold 81 9F across the boundary.
    const QByteArray straddling = records::encodeSjis(u"＝檗"_qs);

    // The date lies between the first two markers, the time is all that follows the second, text
    // before the first marker is dropped, and a line with fewer than two markers gives an empty
    // date and time 0.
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
    // The time text runs to the end of the line, third marker included, so it reads '1◆2' and that
    // whole text appears in the conversion error.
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
        // Saving and loading first makes the line be parsed from the bytes a file holds, not only
        // from what replaceLine stored.
        buffer.save(path("read.txt"), u"read.txt"_qs);
        buffer.load(path("read.txt"), u"read.txt"_qs);
        const records::Records r = records::scan(buffer);
        QCOMPARE(r[k].datetext, date);
        if (error.isEmpty()) {
            QCOMPARE(records::timeOf(r[k]), time);
        } else {
            // The error comes from timeOf, not from scan, which has already returned the date
            // unharmed.
            QCOMPARE(thrown<platform::EConvertError>([&] { records::timeOf(r[k]); }), error);
        }
    }
}

void TestRecords::combinationExamples_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    // Every row fits index = type × 6 + size: type 7 with size 5 gives 7 × 6 + 5 = 47, type 15
    // with size 3 gives 93.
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
    // 16 types times 6 sizes give 96 combinations; with each index in range and none repeated, the
    // final count check shows they fill 0 to combinationCount − 1 once each.
    for (int type = 0; type < 16; ++type) {
        for (int size = 0; size < 6; ++size) {
            const int c = records::combinationIndex(type, size);
            QVERIFY(c >= 0 && c < records::combinationCount);
            QVERIFY2(!seen.contains(c), qPrintable(QString::number(c)));
            seen.insert(c);

            RecordBuffer buffer;
            const QByteArray previousDate = "P" + QByteArray::number(c);
            const QByteArray bestDate = "B" + QByteArray::number(c);
            // A combination's best-time line sits 96 lines after its previous-time line; dates "P"
            // or "B" plus the index, and times c and 1000 + c, show which line each value was read
            // from.
            buffer.replaceLine(96 + c, records::recordLine(bestDate, 1000 + c));
            buffer.replaceLine(c, records::recordLine(previousDate, c));
            buffer.save(path("all.txt"), u"all.txt"_qs);
            buffer.load(path("all.txt"), u"all.txt"_qs);
            const records::Records r = records::scan(buffer);
            QCOMPARE(r[c].datetext, previousDate);
            QCOMPARE(records::timeOf(r[c]), c);
            QCOMPARE(r[96 + c].datetext, bestDate);
            QCOMPARE(records::timeOf(r[96 + c]), 1000 + c);
            // All other record lines must scan like a fresh buffer, so a write for one combination
            // cannot reach another.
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
    // The same text is passed as today's date below, so a new best carries it.
    const QByteArray today = "2026/12/15";
    // A stored best without a time, or with 0, counts as none, so any run becomes the best dated
    // today; otherwise only a strictly shorter run replaces it, and a tie or a longer run keeps
    // the stored seconds and date.
    QTest::newRow("none yet") << M + M << 95 << true << 95 << today;
    QTest::newRow("none yet, dated") << M + "2019/1/1" + M << 95 << true << 95 << today;
    QTest::newRow("stored zero is none") << M + "2019/1/1" + M + "0" << 95 << true << 95 << today;
    QTest::newRow("shorter") << M + "2019/1/1" + M + "83" << 82 << true << 82 << today;
    QTest::newRow("tie keeps the old date") << M + "2019/1/1" + M + "83" << 83 << false << 83
                                            << QByteArray("2019/1/1");
    QTest::newRow("longer") << M + "2019/1/1" + M + "83" << 600 << false << 83 << QByteArray("2019/1/1");
    // Leading zeros are read as a number: "083" is 83, so a run of 83 ties and is not new, while a
    // run of 9 is shorter and is.
    QTest::newRow("leading zeros, tie") << M + "old" + M + "083" << 83 << false << 83 << QByteArray("old");
    QTest::newRow("leading zeros, shorter") << M + "old" + M + "083" << 9 << true << 9 << today;
    // A run of 0 seconds beats a stored 5 and becomes the best.
    QTest::newRow("run of zero seconds") << M + "old" + M + "5" << 0 << true << 0 << today;
    // The stored date is handed back byte for byte even where it is no valid Shift-JIS.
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
    // sheetPath appends ".txt" to the name and joins it to the folder with a single slash, whether
    // or not the folder ends in one; an empty name still gives ".txt".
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
    // A best-time line with a date but no time reads as 0 seconds.
    QCOMPARE(records::timeOf(r[96]), 0);
    QCOMPARE(thrown<platform::EConvertError>([&] { records::timeOf(r[3]); }),
             u"'abc' は整数ではありません"_qs);
}

void TestRecords::linesAfterRecordLinesChangeNothing()
{
    RecordBuffer plain;
    // recordLine builds marker, date, marker, time, so each of the 200 lines holds its own index
    // as date suffix and time.
    for (int k = 0; k < 200; ++k)
        plain.replaceLine(k, records::recordLine("d" + QByteArray::number(k), k));
    plain.save(path("plain.txt"), u"plain.txt"_qs);
    // Five lines after the 203 saved ones: some shaped like records, some with too many or too few
    // markers, one empty.
    const QByteArray tail = crlfJoined({M + "late" + M + "1", M + M + M + M, M + "x", "", M + "y" + M + "zz"});
    writeFile(path("tail.txt"), readFile(path("plain.txt")) + tail);

    RecordBuffer withTail;
    withTail.load(path("tail.txt"), u"tail.txt"_qs);
    // The load keeps lines past the record lines: 203 saved plus the 5 appended.
    QCOMPARE(withTail.lines().size(), 203 + 5);
    const records::Records a = records::scan(plain);
    const records::Records b = records::scan(withTail);
    // Only the first recordLineCount lines are scanned, so the extra lines leave every record as
    // it was.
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
    // Lines after the record lines, including bytes that are no valid Shift-JIS and one shaped
    // like a record, which createEmpty must keep as they are.
    const QList<QByteArray> further = {"", "memo \x82\xA0", M + "kept" + M + "9", "\x80\xFF"};
    QTest::newRow("sheet with further lines") << sheet + further << emptyEntries() + further;
    // A loaded sheet of exactly 200 lines gets no further lines, unlike a new buffer's 203:
    // createEmpty keeps what followed the record lines and adds nothing.
    QTest::newRow("sheet without further lines") << sheet << emptyEntries();
    // The load pads a 10-line file to 200 lines, so createEmpty again yields just the 200 empty
    // entries.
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
    // createEmpty changes the buffer and writes the new file, while the loaded file is left
    // untouched.
    QCOMPARE(buffer.lines(), created);
    QCOMPARE(readFile(path("new.txt")), crlfJoined(created));
    QCOMPARE(readFile(path("old.txt")), crlfJoined(loaded));
}

void TestRecords::replaceOutsideBufferChangesNothing()
{
    RecordBuffer buffer;
    const QList<QByteArray> before = buffer.lines();
    // An index below zero, one just past the last line and one far beyond are each ignored instead
    // of growing the buffer.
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
    // A NUL and a lone CR inside lines must survive load and save unchanged.
    lines[3] = QByteArray("nul\0inside", 10);
    lines[4] = "lone\rcr";
    lines[150] = M + "\xE0" + M;
    // Three lines after the record lines, one a lone lead byte and one 5000 bytes long, must be
    // kept as well.
    lines << "" << "\x81" << QByteArray(5000, '\x9F');
    writeFile(path("odd.txt"), crlfJoined(lines));

    RecordBuffer buffer;
    buffer.load(path("odd.txt"), u"odd.txt"_qs);
    // The load returns the file's lines exactly, with nothing decoded or normalized.
    QCOMPARE(buffer.lines(), lines);
    // The date is ASCII, so its Shift-JIS bytes equal the plain text used in the expected lines
    // below.
    const QByteArray today = records::encodeSjis(u"2024/05/06"_qs);
    buffer.replaceLine(96 + 5, records::recordLine(today, 70));
    buffer.replaceLine(5, records::recordLine(today, 71));
    buffer.save(path("odd.txt"), u"odd.txt"_qs);

    // Only the two written lines may differ from the original; 101 is 5 + 96, the best-time line
    // of combination 5.
    lines[101] = M + "2024/05/06" + M + "70";
    lines[5] = M + "2024/05/06" + M + "71";
    QCOMPARE(readFile(path("odd.txt")), crlfJoined(lines));
}

void TestRecords::failedSavesAreReported()
{
    // Nothing saved (platform/wholefile.h has the cases): the file cannot be
    // created, naming it as the user knows it, and the buffer is kept.
    RecordBuffer buffer;
    // The message names this shown text, not the path that was opened.
    const QString shown = u"a:\\100dozi.txt"_qs;
    // The folder does not exist, so the file cannot be created.
    QCOMPARE(thrown<platform::EFCreateError>([&] { buffer.save(path("missing folder/sheet.txt"), shown); }),
             u"ファイル a:\\100dozi.txt を作成できません"_qs);
    QCOMPARE(buffer.lines(), RecordBuffer().lines());

    // Not written in full: a file-size limit.
    const QByteArray oldContent = "old\r\n";
    writeFile(path("limited.txt"), oldContent);
    // The file-size limit is saved first and put back right after the save, before any check that
    // could end the test, so later tests are not held to 100 bytes.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 100 bytes is less than the buffer's 203 lines, 200 of them 6 bytes each, so the write cannot
    // complete.
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<QString> message =
        thrown<platform::EWriteError>([&] { buffer.save(path("limited.txt"), u"limited.txt"_qs); });
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(message.has_value());
    // A save that fails partway leaves the old file whole rather than cut short.
    QCOMPARE(readFile(path("limited.txt")), oldContent);
}

void TestRecords::failedLoadKeepsBuffer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << u"missing file"_qs;
    QTest::newRow("folder") << u"folder"_qs;
    QTest::newRow("unreadable file") << u"unreadable file"_qs;
    QTest::newRow("FIFO") << u"FIFO"_qs;
    // Far larger than any record file: read, it would hold the program for
    // minutes or take all its memory.
    QTest::newRow("3 GB file") << u"3 GB file"_qs;
    QTest::newRow("one byte more than the largest file read") << u"one byte over"_qs;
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
        // Owner write only: the file exists but a normal user cannot open it for reading.
        QVERIFY(QFile::setPermissions(target, QFile::WriteOwner));
    } else if (kind == u"FIFO") {
        // A FIFO with no writer: the load must fail instead of waiting for data.
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    } else if (kind == u"3 GB file") {
        // Sparse: it takes no room on the disk.
        QFile file(target);
        // Resizing a new file to 3 × 2^30 bytes makes it that large without writing data.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(3) << 30));
    } else if (kind == u"one byte over") {
        // The 200 empty entries padded with 'x' to maxFileSize + 1 bytes, one more than the
        // largest file loadSplitsLines reads.
        writeFile(target, crlfJoined(emptyEntries()).leftJustified(records::maxFileSize + 1, 'x'));
    }
    // Size and modification time are taken before the load so the row can show that the load wrote
    // nothing to the target.
    const qint64 sizeBefore = QFileInfo(target).size();
    const QDateTime modifiedBefore = QFileInfo(target).lastModified();
    // Only the oversized file's content is compared afterwards; the other kinds have no content
    // that can be read.
    const QByteArray beforeStart = kind == u"one byte over" ? readFile(target) : QByteArray();

    // Root reads an unreadable file unless it gives up the capabilities that let it.
    const bool dropRead = kind == u"unreadable file" && runningAsRoot();
    // The guard gives the capabilities back when the function leaves, also when a check below
    // fails and returns early.
    const auto giveBack = qScopeGuard([&] {
        if (dropRead)
            QVERIFY(setCapability(CAP_DAC_READ_SEARCH, true) && setDacOverride(true));
    });
    // Without CAP_DAC_READ_SEARCH and the override, root is held to the file's permissions like
    // any other account.
    if (dropRead)
        QVERIFY(setCapability(CAP_DAC_READ_SEARCH, false) && setDacOverride(false));

    RecordBuffer buffer;
    buffer.replaceLine(7, "kept");
    const QList<QByteArray> before = buffer.lines();
    // Every kind fails alike: EFOpenError with the name the user sees, whatever stopped the open.
    QCOMPARE(thrown<platform::EFOpenError>([&] { buffer.load(target, u"date/はなこ.txt"_qs); }),
             u"ファイル date/はなこ.txt は開けません"_qs);
    QCOMPARE(buffer.lines(), before);
    // The file is left as it was.
    QCOMPARE(QFileInfo(target).size(), sizeBefore);
    QCOMPARE(QFileInfo(target).lastModified(), modifiedBefore);
    if (!beforeStart.isEmpty())
        QCOMPARE(readFile(target), beforeStart);
}

void TestRecords::floppyPathOfDriveA_data()
{
    QTest::addColumn<std::optional<QByteArray>>("driveA"); // nothing: not set
    QTest::addColumn<QString>("path");
    // Drive A maps to the folder in HYAKUMASU_DRIVE_A plus the file name, one slash between; with
    // the variable unset or empty the fixed fallback folder is used.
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
    // The variable's former state, including whether it was set at all, is kept so the guard
    // restores it exactly after the row.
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
    // d.txt is made as a folder, so a name ending in .txt alone does not make a sheet.
    QVERIFY(QDir().mkpath(folder + u"/d.txt"_qs));
    // The names cover a bare ".txt", a dot inside the name, an upper-case extension, a further
    // extension and non-ASCII text.
    for (const char* name : {"b.txt", "a.b.txt", "c.txt", ".txt", "e.TXT", "f.txt.bak", "たろう.txt"})
        writeFile(folder + u'/' + QString::fromUtf8(name), empty);
    // c.txt can be read but not written, which keeps it out of the list.
    QVERIFY(QFile::setPermissions(folder + u"/c.txt"_qs, QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(QFile::link(folder + u"/d.txt"_qs, folder + u"/g.txt"_qs));   // link to a folder
    QVERIFY(QFile::link(folder + u"/gone"_qs, folder + u"/h.txt"_qs));    // dangling link

    QStringList names = records::listGradeSheets(folder);
    names.sort();
    // Of these, b, a.b, たろう and the bare .txt (as an empty name) are listed, by name without the
    // extension; the folder, the read-only file, the upper-case and .bak names and both links are
    // left out.
    QCOMPARE(names, QStringList({QString(), u"a.b"_qs, u"b"_qs, u"たろう"_qs}));
}

void TestRecords::listsOnlySheetsThatCanBeLoadedAndSaved()
{
    // setOwnership and become need root to hand files to other accounts and switch to the pupil.
    if (!runningAsRoot())
        QSKIP("sheets of other accounts need a test run as root");
    QTemporaryDir dir;
    // Others may read and enter the temporary folder, so a child running as the pupil can list it.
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
        // The pupil's files belong to the pupil's own group, the teacher's to classGroup, each
        // with the mode given above.
        setOwnership(path, sheet.owner, sheet.owner.uid == pupil.uid ? pupil.gid : classGroup, sheet.mode);
    }
    QByteArray listed;
    // The listing runs in a child that becomes the pupil, so the parent keeps its identity; the
    // names come back joined with '|' through out, and exit codes 99 and 98 tell a failed switch
    // from a short write.
    QCOMPARE(inChild([&](int out) {
                 if (!become(pupil))
                     return 99;
                 const QByteArray names = records::listGradeSheets(dir.path()).join(u'|').toUtf8();
                 return write(out, names.constData(), size_t(names.size())) == names.size() ? 0 : 98;
             }, &listed),
             0);
    QStringList names = QString::fromUtf8(listed).split(u'|');
    names.sort();
    // Only sheets the pupil may both read and write are listed: its own 0600 file and the
    // teacher's 0664 file, writable through the group; the write-only, read-only and 0644 sheets
    // are not.
    QCOMPARE(names, (QStringList{u"class"_qs, u"own"_qs}));
}

void TestRecords::missingSheetFolderListsNothing()
{
    // A folder that does not exist gives an empty list rather than an error.
    QVERIFY(records::listGradeSheets(path("no such folder")).isEmpty());
}

void TestRecords::listingsNeverShowAnotherFoldersNames()
{
    // In a program folder that others may write, a rival swaps, over and
    // over, the sheet folder "date" with a link to another folder (the
    // teacher's, with sheets of its own): a listing reads the folder that it
    // reached, never another one under the same name.
    QTemporaryDir top;
    const QString program = top.filePath(u"program"_qs);
    // Mode 0777 lets anyone write the program folder, which is what allows "date" to be exchanged.
    makeFolder(program, thisUser(), thisUser().gid, 0777);
    const QString dir = program + u"/date"_qs, teachers = top.filePath(u"teacher's"_qs);
    QVERIFY(QDir().mkdir(dir) && QDir().mkdir(teachers));
    for (const QString& sheet : {dir + u"/a.txt"_qs, dir + u"/b.txt"_qs, teachers + u"/answers.txt"_qs,
                                 teachers + u"/marks.txt"_qs})
        writeFile(sheet, empty);
    // decoy is a symbolic link to the teacher's folder, placed beside "date" in the program
    // folder.
    const QByteArray date = QFile::encodeName(dir), decoy = QFile::encodeName(program + u"/decoy"_qs);
    QCOMPARE(symlink(QFile::encodeName(teachers).constData(), decoy.constData()), 0);

    Rival swapper(thisUser(), [&] {
        // RENAME_EXCHANGE swaps the two names atomically, so "date" is at each moment either the
        // real folder or the link, never missing.
        return renameat2(AT_FDCWD, date.constData(), AT_FDCWD, decoy.constData(), RENAME_EXCHANGE) == 0;
    });
    int whole = 0;
    // 3000 listings give the swaps many chances to fall within one listing.
    for (int i = 0; i < 3000; ++i) {
        QStringList names = records::listGradeSheets(dir);
        names.sort();
        for (const QString& name : names)
            QVERIFY2(name == u"a" || name == u"b", qPrintable(u"listing %1: %2"_qs.arg(i).arg(names.join(u", "_qs))));
        // whole counts listings that saw both sheets; at least one is required, so listing nothing
        // every time cannot pass.
        whole += names.size() == 2;
    }
    // stop ends the swapping, and its result must be 0.
    QCOMPARE(swapper.stop(), 0);
    QVERIFY2(whole > 0, "the sheet folder was never listed whole");
}

void TestRecords::noSheetFolderWithoutProgramFolder()
{
    // Where the program's folder is unknown there is no sheet folder: no
    // sheet is listed, and a save names no file, neither in the working
    // folder nor in "/".
    QTemporaryDir here;
    const QString previous = QDir::currentPath();
    // The working folder becomes a fresh temporary folder holding one sheet, so a file written by
    // a relative path would show up in it.
    QVERIFY(QDir::setCurrent(here.path()));
    const auto goBack = qScopeGuard([&] { QDir::setCurrent(previous); });
    writeFile(u"sheet.txt"_qs, empty);
    // Entries of the working folder and of "/" are taken now, to show afterwards that nothing was
    // created in either.
    const QStringList hereBefore = entriesOf(here.path()), topBefore = entriesOf(u"/"_qs);

    // An empty program folder gives an empty sheet path rather than one relative to the working
    // folder or "/".
    QCOMPARE(records::sheetPath(QString(), u"x"_qs), QString());
    QVERIFY(records::listGradeSheets(QString()).isEmpty());
    RecordBuffer buffer;
    // Saving to the empty path fails as a create error that names only the shown name.
    QCOMPARE(thrown<platform::EFCreateError>([&] { buffer.save(records::sheetPath(QString(), u"x"_qs), u"x.txt"_qs); }),
             u"ファイル x.txt を作成できません"_qs);
    QCOMPARE(entriesOf(here.path()), hereBefore);
    QCOMPARE(entriesOf(u"/"_qs), topBefore);
    QVERIFY(!QFileInfo::exists(u"/x.txt"_qs) && !QFileInfo::exists(here.filePath(u"x.txt"_qs)));
}

void TestRecords::plainSheetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    // Blanks, inner dots and three dots are plain; a backslash, slash, colon or NUL anywhere, "."
    // and "..", and the empty name are not.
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
    // A row only has to load, scan, convert and save within the checks below; no particular
    // content is expected.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one line end") << QByteArray("\r\n");
    QTest::newRow("short file") << crlfJoined({empty, M + "d" + M + "83"});
    QTest::newRow("no markers") << crlfJoined(QList<QByteArray>(210, "2024/05/06 83"));
    QTest::newRow("one marker each") << crlfJoined(QList<QByteArray>(210, M + "83"));
    // Six lines of 150 kB: as long as lines can be in a file that is read.
    QTest::newRow("very long lines") << crlfJoined(QList<QByteArray>(6, M + QByteArray(100000, 'x') + M + QByteArray(50000, '7')));
    // Twenty digits lie beyond int32; timeOf may throw for them, which the checks allow.
    QTest::newRow("huge number") << crlfJoined(QList<QByteArray>(200, M + M + "99999999999999999999"));
    QTest::newRow("invalid shift-jis") << crlfJoined(QList<QByteArray>(200, M + "\x80\xA0\xFD" + M + "\xFF\x81"));
    // No LF anywhere and a lone CR ends no line, so the whole file loads as a single line.
    QTest::newRow("lone CR only") << QByteArray(M + M + "1\r" + M + M + "2\r").repeated(300);
    QTest::newRow("nul bytes") << QByteArray(M + M + QByteArray(1, '\0') + "\r\n").repeated(200);
    QTest::newRow("trailing lead byte") << QByteArray("\x81");

    // A fixed seed makes the random rows the same on every run, so a failing row can be repeated.
    QRandomGenerator random(20240506);
    // The alphabet favours the marker's two bytes, line ends, digits and a few letters and other
    // bytes, with a NUL appended separately; a third of all bytes are drawn from all 256 values
    // instead.
    const QByteArray alphabet = QByteArray("\x81\x9F\r\n0123456789ax \x80\xFC\xE0", 19) + QByteArray(1, '\0');
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 1 to 3999 bytes.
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
        // A record line missing from the buffer or with fewer than two markers must scan as empty;
        // otherwise the date must occur in the line and the time must be its ending.
        if (k >= buffer.lines().size() || buffer.lines()[k].count(M) < 2) {
            QVERIFY(r[k].datetext.isEmpty() && r[k].timetext.isEmpty());
        } else {
            QVERIFY(buffer.lines()[k].contains(r[k].datetext));
            QVERIFY(buffer.lines()[k].endsWith(r[k].timetext));
        }
        // timeOf either returns a number, 0 where the time text is empty, or throws EConvertError
        // with the usual message.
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
