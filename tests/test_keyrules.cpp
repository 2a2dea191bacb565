// What the digit keys and the delete key make of the text of a cell.

#include "keypad/keyrules.h"
#include "platform/exceptions.h"
#include "testmain.h"

#include <QTest>

namespace {

// The text a cell shows after the key: a key that writes nothing leaves it.
QString digitKeyText(const QString& text, int digit)
{
    // afterDigit returns an empty optional when the key writes nothing, so value_or hands back the
    // original text and the row can compare the text the cell would show.
    return keypad::afterDigit(text, digit).value_or(text);
}

QString deleteKeyText(const QString& text)
{
    // afterDelete works the same way: an empty result means the cell keeps its text, which is how
    // the "empty stays" row below gets an empty string back.
    return keypad::afterDelete(text).value_or(text);
}

} // namespace

class TestKeyRules : public QObject {
    Q_OBJECT

private slots:
    void digitKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digit");
        QTest::addColumn<QString>("after");

        // The rows pin three rules. A digit on an empty cell writes that digit. A "0" is replaced
        // by the next digit rather than gaining a leading zero, so "0" + 0 stays "0". Any text of
        // three or more digits is left unchanged, so "10" + 0 gives "100" but "100" + 5 stays
        // "100".
        QTest::newRow("empty + 1") << "" << 1 << "1";
        QTest::newRow("empty + 0") << "" << 0 << "0";
        QTest::newRow("0 + 7") << "0" << 7 << "7";
        QTest::newRow("0 + 0") << "0" << 0 << "0";
        QTest::newRow("5 + 7") << "5" << 7 << "57";
        QTest::newRow("57 + 9") << "57" << 9 << "579";
        QTest::newRow("99 + 9") << "99" << 9 << "999";
        QTest::newRow("7 + 0") << "7" << 0 << "70";
        QTest::newRow("10 + 0") << "10" << 0 << "100";
        QTest::newRow("100 stays") << "100" << 5 << "100";
        QTest::newRow("579 stays") << "579" << 0 << "579";
        QTest::newRow("999 stays") << "999" << 9 << "999";
        QTest::newRow("4 digits stay") << "1234" << 1 << "1234";
        QTest::newRow("6 digits stay") << "100000" << 3 << "100000";
        QTest::newRow("9 digits stay") << "999999999" << 9 << "999999999";
    }

    void digitKey()
    {
        QFETCH(QString, text);
        QFETCH(int, digit);
        QFETCH(QString, after);
        QCOMPARE(digitKeyText(text, digit), after);
    }

    void deleteKeyDropsTheLastDigit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");

        // Each single digit, 0 included, leaves an empty cell: QString::number(d) gives the
        // one-digit text for d from 0 to 9.
        for (int d = 0; d <= 9; ++d)
            QTest::addRow("%d empties", d) << QString::number(d) << "";
        QTest::newRow("10") << "10" << "1";
        QTest::newRow("19") << "19" << "1";
        QTest::newRow("100") << "100" << "10";
        QTest::newRow("990") << "990" << "99";
        QTest::newRow("999") << "999" << "99";
        QTest::newRow("9 digits") << "123456789" << "12345678";
        QTest::newRow("largest 9 digits") << "999999999" << "99999999";
        QTest::newRow("empty stays") << "" << "";
    }

    void deleteKeyDropsTheLastDigit()
    {
        QFETCH(QString, text);
        QFETCH(QString, after);
        QCOMPARE(deleteKeyText(text), after);
    }

    void deleteKeyRepeated()
    {
        // 123, 12, 1, empty, and the empty cell gets nothing written.
        QString text = QStringLiteral("123");
        QStringList seen;
        // Three presses take "123" to "12", "1" and then the empty text, so the last press still
        // had a digit to drop.
        for (int i = 0; i < 3; ++i) {
            text = deleteKeyText(text);
            seen << text;
        }
        QCOMPARE(seen, QStringList({"12", "1", ""}));
        // A fourth press on the now empty text yields no value at all, so an empty cell is left
        // alone rather than rewritten.
        QVERIFY(!keypad::afterDelete(text).has_value());
    }

    void textWithAPointIsNoNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5") << "1.5";
        QTest::newRow("12.5") << "12.5";
        QTest::newRow("0.") << "0.";
        QTest::newRow("12.") << "12.";
        QTest::newRow("1.234") << "1.234";
    }

    void textWithAPointIsNoNumber()
    {
        // Both keys stop on the conversion, before anything is written.
        QFETCH(QString, text);
        // The expected message quotes the whole input text, point included, in the place of %1.
        const QString message = QStringLiteral("'%1' は整数ではありません").arg(text);
        // Both 0 and 7 are tried because 0 has its own rule when the text is "0"; neither key may
        // get past the conversion.
        for (int digit : {0, 7}) {
            try {
                // The result is dropped because only the throw matters: reaching QFAIL means a
                // text with a point was accepted.
                keypad::afterDigit(text, digit);
                QFAIL("the digit key took a text with a point");
            } catch (const platform::EConvertError& e) {
                QCOMPARE(e.message(), message);
            }
        }
        try {
            keypad::afterDelete(text);
            QFAIL("the delete key took a text with a point");
        } catch (const platform::EConvertError& e) {
            QCOMPARE(e.message(), message);
        }
    }
};

HM_TEST_GUILESS_MAIN(TestKeyRules)
#include "test_keyrules.moc"
