// SPDX-License-Identifier: MIT
#include "settings/cp1251.h"

#include "fixtures.h"

#include <QSysInfo>
#include <QTest>

#include <iconv.h>

using namespace Qt::StringLiterals;

// Checks the Windows-1251 conversions fromCp1251 and toCp1251. The _data functions fill tables of
// text and bytes, and QTest runs the slot of the same name once for each row. Pairs that convert
// back to themselves are compared both ways; input without a counterpart is compared one way,
// since U+FFFD and '?' lose what they replace. The last slot goes through byte values and UTF-16
// units and takes its expected results from iconv.
class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void undecodableBytes_data();
    void undecodableBytes();
    void unencodableCharacters_data();
    void unencodableCharacters();
    void sameAsCLibrary();
};

void TestCp1251::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << u"Top=428"_s << QByteArray("Top=428");
    // The length is given because a string literal would end at the NUL and leave an empty array.
    QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
    const QString section = u"Збереження параметрів: Відображати поверх вікон"_s;
    QTest::newRow("section name") << section << win1251(section);
    const QString ukrainian = u"ҐґЄєІіЇїЁёЩщЬьЮюЯя"_s;
    QTest::newRow("Ukrainian letters")
        << ukrainian
        << QByteArray("\xA5\xB4\xAA\xBA\xB2\xB3\xAF\xBF\xA8\xB8\xD9\xF9\xDC\xFC\xDE\xFE"
                      "\xDF\xFF");
    QTest::newRow("punctuation") << u"№€«»—"_s << QByteArray("\xB9\x88\xAB\xBB\x97");
}

void TestCp1251::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(settings::toCp1251(text), bytes);
    QCOMPARE(settings::fromCp1251(bytes), text);
}

void TestCp1251::undecodableBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("unassigned byte") << QByteArray("\x98") << u"\uFFFD"_s;
    // The literal is split because a hex escape takes in the hex digits after it, and b is one:
    // \x98b would be one escape too large for a char.
    QTest::newRow("between letters") << QByteArray("a\x98"
                                                   "b\x98\x98")
                                     << u"a\uFFFDb\uFFFD\uFFFD"_s;
}

void TestCp1251::undecodableBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(settings::fromCp1251(bytes), text);
}

void TestCp1251::unencodableCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("CJK") << u"a日b"_s << QByteArray("a?b");
    QTest::newRow("surrogate pair counts once") << u"x😀y"_s << QByteArray("x?y");
    // No unit follows the high surrogate, so its '?' has to come without reading a second half.
    QTest::newRow("lone high surrogate at end") << u"x"_s + QChar(0xD800) << QByteArray("x?");
    QTest::newRow("lone low surrogate") << QChar(0xDC00) + u"я"_s << QByteArray("?\xFF");
    // The two look alike, but Windows-1251 has a byte for U+00B5 and none for U+03BC.
    QTest::newRow("Greek mu beside micro sign") << u"µμ"_s << QByteArray("\xB5?");
}

void TestCp1251::unencodableCharacters() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(settings::toCp1251(text), bytes);
}

namespace {

// One conversion by the C library's iconv; nullopt where it has no mapping.
std::optional<QByteArray> iconvConvert(const char *to, const char *from, QByteArray in) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out(16, '\0');
    // iconv moves these pointers and counts the sizes down, so it works on variables of its own
    // and not on the arrays' fields.
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    // What iconv left unused is cut off: "a" as UTF-16 leaves 14 of 16 bytes, so 2 remain.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

} // namespace

// Every byte and every character of the Basic Multilingual Plane, against glibc's converter.
void TestCp1251::sameAsCLibrary() {
    // The byte order is named so that iconv writes no byte order mark and its output can be read
    // as QChars directly.
    const char *utf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
    if (!iconvConvert(utf16, "WINDOWS-1251", "a"))
        QSKIP("the C library has no Windows-1251 converter");
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray in(1, char(byte));
        const std::optional<QByteArray> out = iconvConvert(utf16, "WINDOWS-1251", in);
        const QString expected =
            out ? QString(reinterpret_cast<const QChar *>(out->constData()), out->size() / 2)
                : QString(QChar::ReplacementCharacter);
        QVERIFY2(settings::fromCp1251(in) == expected, qPrintable(QString::number(byte, 16)));
    }
    // The loop stops before U+FFFF, a noncharacter: with <= the 16-bit counter would wrap to 0 and
    // the loop would not end.
    for (char16_t unit = 0; unit < 0xFFFF; ++unit) {
        if (QChar::isSurrogate(unit))
            continue;
        const QString in(QChar{unit});
        const QByteArray raw(reinterpret_cast<const char *>(in.constData()), 2);
        const QByteArray expected = iconvConvert("WINDOWS-1251", utf16, raw).value_or("?");
        QVERIFY2(settings::toCp1251(in) == expected, qPrintable(QString::number(unit, 16)));
    }
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
