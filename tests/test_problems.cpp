// The sixteen problem generators, driven by fake clocks so that a generation
// takes no real time.

#include "problems/generators.h"
#include "testmain.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

using problems::Tables;

namespace {

constexpr std::int64_t millisecondsPerDay = 86'400'000;
constexpr std::int32_t untouched = 1000; // no generator ever stores this

// A clock whose reading moves only when the generator waits for it (by one
// millisecond, or by a pseudo-random 1..maxStep), and, when driftEvery > 0,
// also after every driftEvery-th reading, as if time passed while drawing.
// It wraps at midnight like the time of day. A generation that never ends
// runs out of readings and fails its test instead of hanging.
class FakeClock final : public problems::Clock {
public:
    explicit FakeClock(std::int64_t start = 0, int maxStep = 1, int driftEvery = 0)
        : now_(start), maxStep_(maxStep), driftEvery_(driftEvery)
    {
    }

    std::int64_t millisecondsOfDay() override
    {
        if (--readingsLeft < 0)
            throw std::runtime_error("the generation does not end");
        const std::int64_t reading = now_;
        if (reading != last_)
            ++changes;
        last_ = reading;
        if (driftEvery_ > 0 && ++reads_ % driftEvery_ == 0)
            advance(1);
        return reading;
    }

    void waitForNextMillisecond(std::int64_t now) override
    {
        if (now != last_)
            ++wrongWaits; // must wait on the reading it was just given
        if (now_ == now) {
            lcg_ = lcg_ * 1103515245u + 12345u;
            advance(1 + static_cast<int>((lcg_ >> 16) % static_cast<std::uint32_t>(maxStep_)));
        }
    }

    int readingsLeft = 0; // set for each generation by generateOn()
    int changes = 0;      // times a reading differed from the one before
    int wrongWaits = 0;

private:
    void advance(int ms) { now_ = (now_ + ms) % millisecondsPerDay; }

    std::int64_t now_;
    std::int64_t last_ = -1;
    int maxStep_;
    int driftEvery_;
    int reads_ = 0;
    std::uint32_t lcg_ = 2024;
};

void generateOn(FakeClock& clock, int type, Tables& t)
{
    clock.readingsLeft = 100'000;
    problems::generate(type, t, clock);
}

Tables untouchedTables()
{
    Tables t;
    t.uekazu.fill(untouched);
    t.yokokazu.fill(untouched);
    t.kotae.fill(untouched);
    return t;
}

std::array<std::int32_t, 10> side(const std::array<std::int32_t, 11>& numbers)
{
    std::array<std::int32_t, 10> s;
    std::copy(numbers.begin() + 1, numbers.end(), s.begin());
    return s;
}

bool allDistinct(std::array<std::int32_t, 10> s)
{
    std::sort(s.begin(), s.end());
    return std::adjacent_find(s.begin(), s.end()) == s.end();
}

bool allWithin(const std::array<std::int32_t, 10>& s, int low, int high)
{
    return std::all_of(s.begin(), s.end(), [=](std::int32_t v) { return v >= low && v <= high; });
}

// A side drawn from a range of exactly ten values holds each of them once.
bool holdsWholeRange(std::array<std::int32_t, 10> s, int low)
{
    std::sort(s.begin(), s.end());
    for (int i = 0; i < 10; ++i)
        if (s[i] != low + i)
            return false;
    return true;
}

std::int32_t apply(char op, std::int32_t top, std::int32_t left)
{
    return op == '+' ? top + left : op == '-' ? top - left : top * left;
}

} // namespace

class TestProblems : public QObject {
    Q_OBJECT

private slots:
    void everyGenerationKeepsTheRulesOfItsType_data();
    void everyGenerationKeepsTheRulesOfItsType();
    void fewAdmissibleLeftNumbers_data();
    void fewAdmissibleLeftNumbers();
    void firstLeftRepeatsLastTopAtTheSameReading_data();
    void firstLeftRepeatsLastTopAtTheSameReading();
    void equalReadingsGiveEqualProblems();
    void typeNumberOutsideTheTableIsRefused();
};

void TestProblems::everyGenerationKeepsTheRulesOfItsType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<int>("topLow");
    QTest::addColumn<int>("topHigh");
    QTest::addColumn<int>("leftLow");
    QTest::addColumn<int>("leftHigh");
    QTest::addColumn<char>("op");
    // The answer range also carries the extra rules: type 4 keeps every sum
    // at most 99, type 5 every sum at least 100, and types 10 and 11 put every
    // top number above every left number (all answers at least 1).
    QTest::addColumn<int>("answerLow");
    QTest::addColumn<int>("answerHigh");
    QTest::addColumn<std::int64_t>("clockStart");
    QTest::addColumn<int>("maxStep");
    QTest::addColumn<int>("driftEvery");

    struct Type {
        const char* handler;
        int topLow, topHigh, leftLow, leftHigh;
        char op;
        int answerLow, answerHigh;
    };
    const Type types[problems::typeCount] = {
        {"btasu1Click", 0, 9, 0, 9, '+', 0, 18},       {"btasu2Click", 10, 19, 0, 9, '+', 10, 28},
        {"btasu3Click", 10, 89, 0, 9, '+', 10, 98},    {"btasu4Click", 10, 19, 10, 19, '+', 20, 38},
        {"btasu5Click", 10, 79, 10, 79, '+', 20, 99},  {"btasu6Click", 10, 99, 10, 99, '+', 100, 198},
        {"btasu7Click", 0, 99, 0, 99, '+', 0, 198},    {"bhiku1Click", 10, 19, 0, 9, '-', 1, 19},
        {"bhiku2Click", 10, 89, 0, 9, '-', 1, 89},     {"bhiku3Click", 20, 99, 10, 19, '-', 1, 89},
        {"bhiku4Click", 20, 99, 10, 79, '-', 1, 89},   {"bhiku5Click", 10, 99, 0, 79, '-', 1, 99},
        {"bkake1Click", 0, 9, 0, 9, '*', 0, 81},       {"bkake2Click", 10, 19, 0, 9, '*', 0, 171},
        {"bkake3Click", 10, 99, 0, 9, '*', 0, 891},    {"bkake4Click", 0, 99, 0, 9, '*', 0, 891},
    };
    struct ClockKind {
        const char* name;
        std::int64_t start;
        int maxStep, driftEvery;
    };
    const ClockKind clocks[] = {
        {"steady", 36'000'000, 1, 0},
        {"jumpy", 12'345'678, 7, 0},
        {"drifting", 50'000'000, 1, 3},
        {"midnight", millisecondsPerDay - 40, 1, 0},
    };
    for (int type = 0; type < problems::typeCount; ++type) {
        const Type& t = types[type];
        for (const ClockKind& c : clocks)
            QTest::addRow("%d %s %s", type, t.handler, c.name)
                << type << QString::fromLatin1(t.handler) << t.topLow << t.topHigh << t.leftLow << t.leftHigh
                << t.op << t.answerLow << t.answerHigh << c.start << c.maxStep << c.driftEvery;
    }
}

void TestProblems::everyGenerationKeepsTheRulesOfItsType()
{
    QFETCH(int, type);
    QFETCH(QString, handler);
    QFETCH(int, topLow);
    QFETCH(int, topHigh);
    QFETCH(int, leftLow);
    QFETCH(int, leftHigh);
    QFETCH(char, op);
    QFETCH(int, answerLow);
    QFETCH(int, answerHigh);
    QFETCH(std::int64_t, clockStart);
    QFETCH(int, maxStep);
    QFETCH(int, driftEvery);

    QCOMPARE(QString::fromLatin1(problems::generator(type).handler), handler);

    FakeClock clock(clockStart, maxStep, driftEvery);
    for (int generation = 0; generation < 25; ++generation) {
        // Every entry starts as a value no generator stores, so each check
        // below also shows that the generation wrote all 120 entries.
        Tables t = untouchedTables();
        const int changesBefore = clock.changes;
        generateOn(clock, type, t);

        QCOMPARE(t.uekazu[0], untouched);
        QCOMPARE(t.yokokazu[0], untouched);
        QCOMPARE(t.kotae[0], untouched);
        const auto tops = side(t.uekazu);
        const auto lefts = side(t.yokokazu);
        QVERIFY(allDistinct(tops));
        QVERIFY(allDistinct(lefts));
        QVERIFY(allWithin(tops, topLow, topHigh));
        QVERIFY(allWithin(lefts, leftLow, leftHigh));
        if (topHigh - topLow == 9)
            QVERIFY(holdsWholeRange(tops, topLow));
        if (leftHigh - leftLow == 9)
            QVERIFY(holdsWholeRange(lefts, leftLow));
        for (int n = 1; n <= 100; ++n) {
            const int r = (n - 1) / 10 + 1;
            const int c = (n - 1) % 10 + 1;
            QCOMPARE(t.kotae[n], apply(op, t.uekazu[c], t.yokokazu[r]));
            QVERIFY2(t.kotae[n] >= answerLow && t.kotae[n] <= answerHigh, qPrintable(QString::number(n)));
        }
        // The ten numbers of a side need ten different readings, and the
        // second side starts on the reading of the first side's last number.
        QVERIFY(clock.changes - changesBefore >= 18);
    }
    QCOMPARE(clock.wrongWaits, 0);
}

void TestProblems::fewAdmissibleLeftNumbers_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("topNumber");
    QTest::addColumn<int>("leftLow");
    QTest::addColumn<int>("leftHigh");
    QTest::newRow("btasu6Click with top 10: lefts 90..99") << 5 << 10 << 90 << 99;
    QTest::newRow("btasu5Click with top 79: lefts 10..20") << 4 << 79 << 10 << 20;
}

void TestProblems::fewAdmissibleLeftNumbers()
{
    QFETCH(int, type);
    QFETCH(int, topNumber);
    QFETCH(int, leftLow);
    QFETCH(int, leftHigh);

    FakeClock clock(1'000'000, 5);
    int found = 0;
    for (int generation = 0; generation < 3000 && found < 8; ++generation) {
        Tables t;
        generateOn(clock, type, t);
        const auto tops = side(t.uekazu);
        if (std::find(tops.begin(), tops.end(), topNumber) == tops.end())
            continue;
        ++found;
        const auto lefts = side(t.yokokazu);
        QVERIFY(allDistinct(lefts));
        QVERIFY(allWithin(lefts, leftLow, leftHigh));
        if (leftHigh - leftLow == 9)
            QVERIFY(holdsWholeRange(lefts, leftLow));
    }
    QCOMPARE(found, 8);
}

void TestProblems::firstLeftRepeatsLastTopAtTheSameReading_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("btasu1Click") << 0;
    QTest::newRow("btasu4Click") << 3;
    QTest::newRow("btasu7Click") << 6;
    QTest::newRow("bkake1Click") << 12;
}

void TestProblems::firstLeftRepeatsLastTopAtTheSameReading()
{
    QFETCH(int, type);
    // This clock moves only while the generator waits, so the first left
    // number is drawn at the reading that gave the last top number.
    FakeClock clock(20'000'000, 3);
    for (int generation = 0; generation < 10; ++generation) {
        Tables t;
        generateOn(clock, type, t);
        QCOMPARE(t.yokokazu[1], t.uekazu[10]);
    }
}

void TestProblems::equalReadingsGiveEqualProblems()
{
    for (int type = 0; type < problems::typeCount; ++type) {
        FakeClock clockA(44'000'000, 4), clockB(44'000'000, 4), later(44'000'500, 4);
        Tables a, b, c;
        generateOn(clockA, type, a);
        generateOn(clockB, type, b);
        generateOn(later, type, c);
        QCOMPARE(a.uekazu, b.uekazu);
        QCOMPARE(a.yokokazu, b.yokokazu);
        QCOMPARE(a.kotae, b.kotae);
        QVERIFY(a.uekazu != c.uekazu || a.yokokazu != c.yokokazu);
    }
}

void TestProblems::typeNumberOutsideTheTableIsRefused()
{
    FakeClock clock;
    Tables t;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, generateOn(clock, problems::typeCount, t));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, problems::generator(-1));
}

HM_TEST_APPLESS_MAIN(TestProblems)
#include "test_problems.moc"
