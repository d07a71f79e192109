// SPDX-License-Identifier: MIT
#include "settings/profileint.h"

#include <QTest>

#include <limits>

// Table-driven check of settings::parseProfileInt, which turns the bytes of a settings value into
// an optional qint32. Qt Test runs parse_data first to build the table, then runs parse once for
// each row. The two are tied by column name and type, so a change to a column has to be made in
// both.
class TestProfileInt : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestProfileInt::parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    const auto valid = [](const char *name, const QByteArray &text, int value) {
        QTest::newRow(name) << text << true << value;
    };
    // The 0 only fills the "expected" column; parse() doesn't compare it when "valid" is false.
    const auto invalid = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << false << 0;
    };

    valid("digit", "5", 5);
    valid("zero", "0", 0);
    valid("minus zero", "-0", 0);
    valid("plus sign", "+7", 7);
    valid("leading zeros", "007", 7);
    valid("leading spaces", "   12", 12);
    valid("negative", "-2000", -2000);
    valid("largest", "2147483647", std::numeric_limits<qint32>::max());
    valid("smallest", "-2147483648", std::numeric_limits<qint32>::min());
    valid("dollar hex", "$20", 32);
    valid("x hex", "x20", 32);
    valid("X hex", "X20", 32);
    valid("0x hex", "0x20", 32);
    valid("0X hex", "0X20", 32);
    valid("negative hex", "-0x20", -32);
    valid("plus hex", "+$20", 32);
    valid("mixed case hex digits", "$aBcD", 0xABCD);
    valid("spaces, sign and 0X", "  -0X1f", -31);
    // Hex digits give a 32-bit pattern read as two's complement, so 4294967295 comes out as -1.
    valid("all ones", "$FFFFFFFF", -1);
    valid("top bit", "$80000000", std::numeric_limits<qint32>::min());
    // Negation wraps at 32 bits: 0x80000000 negated is the same pattern, still the minimum.
    valid("negated top bit", "-$80000000", std::numeric_limits<qint32>::min());
    valid("largest hex", "$7FFFFFFF", std::numeric_limits<qint32>::max());
    valid("negated hex one", "-$1", -1);
    valid("negated all ones", "-$FFFFFFFF", 1);
    valid("hex leading zeros", "$000000000001", 1);

    invalid("empty", "");
    invalid("spaces only", "   ");
    invalid("sign only", "+");
    invalid("minus only", "-");
    invalid("prefix only 0x", "0x");
    invalid("prefix only $", "$");
    invalid("prefix only x", "x");
    invalid("trailing letters", "12px");
    invalid("fraction", "1.5");
    invalid("exponent", "1e3");
    invalid("word", "abc");
    invalid("trailing space", "12 ");
    invalid("spaces around", " 12 ");
    invalid("leading tab", "\t12");
    invalid("space after sign", "- 5");
    invalid("two signs", "+-5");
    invalid("sign after prefix", "$-20");
    // One past the maximum is refused in decimal, though the same number written as $80000000 is
    // accepted.
    invalid("too large", "2147483648");
    invalid("too small", "-2147483649");
    invalid("would overflow 64 bits", "99999999999999999999999");
    invalid("hex over 32 bits", "$100000000");
    invalid("hex over 64 bits", "$10000000000000000");
    invalid("bad hex digit", "$1G");
    invalid("double zero before x", "00x20");
    invalid("hex after decimal", "5x");
    // The explicit length keeps the NUL; without it the array would end at "5", which is valid.
    invalid("embedded NUL", QByteArray("5\0", 2));
    invalid("non-ASCII digit", "\xd9\xa3");
}

void TestProfileInt::parse() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    const std::optional<qint32> parsed = settings::parseProfileInt(text);
    QCOMPARE(parsed.has_value(), valid);
    // A refused text leaves the optional empty, and dereferencing that is undefined behaviour.
    if (valid)
        QCOMPARE(*parsed, expected);
}

QTEST_GUILESS_MAIN(TestProfileInt)
#include "tst_profileint.moc"
