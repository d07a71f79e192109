// SPDX-License-Identifier: MIT
#include "settings/inidocument.h"

#include "fixtures.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using settings::IniDocument;

// Checks settings::IniDocument, which finds and changes values in the bytes of an INI file. The
// _data functions give the rows, and the slot of the same name builds a document from bytes, calls
// value, values or setValue on it and compares the outcome. Changes are judged on the whole of
// bytes(), so a byte altered outside the value fails too, and accepted values are also read back
// through value. Section names with Cyrillic letters go into the documents as Windows-1251 bytes.
class TestIniDocument : public QObject {
    Q_OBJECT

private slots:
    void freshDocument();
    void readsValues_data();
    void readsValues();
    void cutsLongValues_data();
    void cutsLongValues();
    void setValue_data();
    void setValue();
    void rejectsWhatWouldNotReadBack_data();
    void rejectsWhatWouldNotReadBack();
    void survivesHostileInput_data();
    void survivesHostileInput();
};

// Sections and keys come out in the order they are first set, so the order of these calls is part
// of the expected bytes.
void TestIniDocument::freshDocument() {
    IniDocument document;
    QVERIFY(document.setValue(placementSection, u"Top"_s, "428"));
    QVERIFY(document.setValue(placementSection, u"Left"_s, "524"));
    QVERIFY(document.setValue(placementSection, u"Width"_s, "115"));
    QVERIFY(document.setValue(placementSection, u"Height"_s, "117"));
    QVERIFY(document.setValue(onTopSection, u"OnTop"_s, "1"));
    QVERIFY(document.setValue(snapSection, u"Snap"_s, "0"));
    QCOMPARE(document.bytes(), designStateFile());
}

// The rows ask about the one document that readsValues builds; a change to its text has to be
// matched here.
void TestIniDocument::readsValues_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("expected");

    const auto found = [](const char *name, const QString &section, const QString &key,
                          const QByteArray &value) {
        QTest::newRow(name) << section << key << true << value;
    };
    // The empty value is a filler that readsValues does not compare. The present flag is what
    // tells a missing key from one with an empty value, such as Height.
    const auto missing = [](const char *name, const QString &section, const QString &key) {
        QTest::newRow(name) << section << key << false << QByteArray();
    };

    // The document has the header in swapped case with blanks inside the brackets and the line "
    // tOP = 428 ", so this row covers both case folding and trimming.
    found("key in other case, blanks around", placementSection, u"Top"_s, "428");
    found("double quotes removed", placementSection, u"LEFT"_s, "524");
    // Quotes come off as a pair; the ' before 115 has no partner and stays part of the value.
    found("unmatched quote kept", placementSection, u"width"_s, "'115");
    found("empty value", placementSection, u"Height"_s, "");
    // "[broken header" lacks its closing bracket, so the lines after it still belong to the
    // placement section. The top=1000 among them is a second Top, which loses to the 428 before
    // it.
    found("broken header opens no section", placementSection, u"Extra"_s, "3");
    // Snap=1 stands under the second header of this name. Sections of one name are not merged, so
    // the key counts as missing.
    missing("later duplicate section ignored", placementSection, u"Snap"_s);
    missing("keys before the first section", QString(), u"Top"_s);
    missing("comment is not a key", placementSection, u"Hidden"_s);
    found("unknown section", u"Other"_s, u"top"_s, "999");
    found("Cyrillic section in other case, CR LF", onTopSection, u"OnTop"_s, "0");
    missing("key of another section", onTopSection, u"Width"_s);
    // In Windows-1251 the two cases of these letters are not 0x20 apart as those of А to Я are: Ґ
    // is A5 and ґ is B4. The quotes around the value keep its outer blanks from being trimmed.
    found("Ukrainian letters in other case", u"ґїєі"_s, u"Quoted"_s, " spaced ");
    // The single byte is both the first and the last of the value, and must not be taken for a
    // pair.
    found("lone quote kept", u"ґїєі"_s, u"Single"_s, "\"");
    found("last line without line end", u"ґїєі"_s, u"LAST"_s, "7");
    // The name asked for ends in a Latin a, which looks like the Cyrillic letter in the document
    // but is another character.
    missing("Latin look-alike letter", u"Розміщення вікнa"_s, u"Top"_s);
    missing("missing section", snapSection, u"Snap"_s);
}

void TestIniDocument::readsValues() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QByteArray, expected);

    const IniDocument document(win1251(u"; Зорелік\n"
                                       u"Top=1\n"
                                       u"\n"
                                       u"[Other]\n"
                                       u"Top=999\n"
                                       u"[  рОЗМІЩЕННЯ ВІКНА  ]\n"
                                       u";Hidden=7\n"
                                       u"  tOP = 428 \n"
                                       u"left=\t\"524\"\n"
                                       u"Width='115\n"
                                       u"Height=\n"
                                       u"no equals sign here\n"
                                       u"[broken header\n"
                                       u"top=1000\n"
                                       u"Extra=3\n"
                                       u"[Розміщення вікна]\n"
                                       u"Width=5\n"
                                       u"Snap=1\n"
                                       u"[збереження параметрів: відображати поверх вікон]\r\n"
                                       u"OnTop=0\r\n"
                                       u"[ҐЇЄІ]\r\n"
                                       u"Quoted=' spaced '\r\n"
                                       u"Single=\"\r\n"
                                       u"Last=7"));
    const std::optional<QByteArray> value = document.value(section, key);
    QCOMPARE(value.has_value(), present);
    if (present)
        QCOMPARE(*value, expected);

    // The same key among others, asked twice, in one pass.
    const QList<std::optional<QByteArray>> many = document.values({{placementSection, u"Top"_s},
                                                                   {section, key},
                                                                   {u"Other"_s, u"Top"_s},
                                                                   {section, key},
                                                                   {snapSection, u"Snap"_s}});
    // Results match the requests by position: a key asked twice gets two results, and a missing
    // one gets nullopt instead of shifting the others.
    QCOMPARE(many.size(), 5);
    QCOMPARE(many[1], value);
    QCOMPARE(many[3], value);
    // The expected value is wrapped because QCOMPARE wants the same type on both sides.
    QCOMPARE(many[0], std::optional<QByteArray>("428"));
    QCOMPARE(many[2], std::optional<QByteArray>("999"));
    QCOMPARE(many[4], std::nullopt);
}

void TestIniDocument::cutsLongValues_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");

    // The digits run 0 to 9 over and over, so a piece taken from the wrong offset differs from the
    // expected one.
    QByteArray digits;
    for (int i = 0; digits.size() < (1 << 20); ++i)
        digits += QByteArray::number(i % 10);
    // The expected value follows the constant, but the 2048 and 3000 below are fixed. With a
    // higher limit those rows would stop testing the cut or fail, and need new sizes.
    const QByteArray cut = digits.first(IniDocument::MaxValueLength);

    QTest::newRow("2047 kept") << cut << cut;
    QTest::newRow("2048 cut") << digits.first(2048) << cut;
    QTest::newRow("3000 cut") << digits.first(3000) << cut;
    QTest::newRow("1 MiB cut") << digits << cut;
    // The quotes do not count towards the limit. Cutting first would drop the closing quote and
    // leave the opening one in the value.
    QTest::newRow("quotes removed before cutting") << '"' + cut + '"' << cut;
    QTest::newRow("long quoted") << '\'' + digits.first(3000) + '\'' << cut;
}

void TestIniDocument::cutsLongValues() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);

    const IniDocument document("[A]\r\nk=" + stored + "\r\n");
    QCOMPARE(document.value(u"A"_s, u"k"_s).value_or("(missing)"), expected);
}

void TestIniDocument::setValue_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("existing key keeps place and spacing")
        << QByteArray("[A]\nx=1\n  tOP = 428 \ny=2\n") << u"A"_s << u"Top"_s << QByteArray("600")
        << QByteArray("[A]\nx=1\n  tOP = 600 \ny=2\n");
    // The old quotes belong to what is replaced, while the tab before them stays. 600 reads back
    // without quotes, so none are written.
    QTest::newRow("quoted value replaced with its quotes")
        << QByteArray("[A]\nk=\t\"524\"\r\n") << u"A"_s << u"k"_s << QByteArray("600")
        << QByteArray("[A]\nk=\t600\r\n");
    // The blanks after the equals sign end up behind the new value, giving "k=600   ".
    QTest::newRow("empty value filled after the equals sign")
        << QByteArray("[A]\nk=   \n") << u"A"_s << u"k"_s << QByteArray("600")
        << QByteArray("[A]\nk=600   \n");
    QTest::newRow("new key after the section's last non-blank line")
        << QByteArray("[A]\r\nx=1\r\n\r\n\r\n[B]\r\nz=3\r\n") << u"A"_s << u"y"_s << QByteArray("2")
        << QByteArray("[A]\r\nx=1\r\ny=2\r\n\r\n\r\n[B]\r\nz=3\r\n");
    // A comment counts as a non-blank line, so the key lands below it even though the comment
    // speaks of the next section. The new line ends in CR LF although the others end in LF.
    QTest::newRow("new key after a trailing comment")
        << QByteArray("[A]\nx=1\n; about B\n\n[B]\n") << u"A"_s << u"y"_s << QByteArray("2")
        << QByteArray("[A]\nx=1\n; about B\ny=2\r\n\n[B]\n");
    // The missing line end has to be added first, or the two lines would run together as x=1y=2.
    QTest::newRow("new key after last line without line end")
        << QByteArray("[A]\r\nx=1") << u"A"_s << u"y"_s << QByteArray("2")
        << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
    QTest::newRow("new key under a bare header")
        << QByteArray("[A]") << u"A"_s << u"y"_s << QByteArray("2") << QByteArray("[A]\r\ny=2\r\n");
    QTest::newRow("new section after last line without line end")
        << QByteArray("[A]\nx=1") << u"B"_s << u"y"_s << QByteArray("2")
        << QByteArray("[A]\nx=1\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new section after LF")
        << QByteArray("[A]\nx=1\n") << u"B"_s << u"y"_s << QByteArray("2")
        << QByteArray("[A]\nx=1\n[B]\r\ny=2\r\n");
    QTest::newRow("new section in empty document")
        << QByteArray() << u"B"_s << u"y"_s << QByteArray("2") << QByteArray("[B]\r\ny=2\r\n");
    QTest::newRow("first of duplicate sections changed")
        << QByteArray("[A]\nx=1\n[a]\nx=2\n") << u"A"_s << u"x"_s << QByteArray("3")
        << QByteArray("[A]\nx=3\n[a]\nx=2\n");
    // [a] and [A] are one name, and reading stops at the first of them: a key put under the second
    // would not be found again.
    QTest::newRow("new key goes to the first of duplicate sections")
        << QByteArray("[A]\nx=1\n[a]\nx=2\n") << u"A"_s << u"y"_s << QByteArray("9")
        << QByteArray("[A]\nx=1\ny=9\r\n[a]\nx=2\n");
    QTest::newRow("first of duplicate keys changed")
        << QByteArray("[A]\nx=1\nX=2\n") << u"A"_s << u"x"_s << QByteArray("3")
        << QByteArray("[A]\nx=3\nX=2\n");
    QTest::newRow("key before the first section untouched")
        << QByteArray("x=1\n[A]\n") << u"A"_s << u"x"_s << QByteArray("5")
        << QByteArray("x=1\n[A]\nx=5\r\n");
    QTest::newRow("commented key untouched") << QByteArray("[A]\n;x=1\n") << u"A"_s << u"x"_s
                                             << QByteArray("2") << QByteArray("[A]\n;x=1\nx=2\r\n");
    QTest::newRow("Cyrillic section in other case")
        << win1251(u"[рОЗМІЩЕННЯ ВІКНА]\r\nTop=1\r\n") << placementSection << u"TOP"_s
        << QByteArray("-2000") << win1251(u"[рОЗМІЩЕННЯ ВІКНА]\r\nTop=-2000\r\n");
    // NUL, 0x98 and a lone CR have to survive as bytes. Decoding the document and encoding it
    // again would turn 0x98 into U+FFFD and then into '?'.
    QTest::newRow("odd bytes around kept")
        << raw("\0\x98\r junk\n[A]\nx=1\n\x98\0\n") << u"A"_s << u"x"_s << QByteArray("2")
        << raw("\0\x98\r junk\n[A]\nx=2\n\x98\0\n");
    // Unquoted, the blanks would be trimmed when the value is read.
    QTest::newRow("value with outer blanks quoted")
        << QByteArray("[A]\n") << u"A"_s << u"x"_s << QByteArray(" a ")
        << QByteArray("[A]\nx=\" a \"\r\n");
    // Written as it is, 'q' would lose its quotes on reading and come back as q. One added pair is
    // removed instead.
    QTest::newRow("quoted value quoted again")
        << QByteArray("[A]\n") << u"A"_s << u"x"_s << QByteArray("'q'")
        << QByteArray("[A]\nx=\"'q'\"\r\n");
}

void TestIniDocument::setValue() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    IniDocument document(before);
    QVERIFY(document.setValue(section, key, value));
    QCOMPARE(document.bytes(), after);
    // Quoting added by setValue has to be undone by value, so the comparison is with the value
    // passed in and not with the bytes stored.
    QCOMPARE(document.value(section, key).value_or("(missing)"), value);
}

void TestIniDocument::rejectsWhatWouldNotReadBack_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("empty key") << u"A"_s << QString() << QByteArray("1");
    // Blanks around a key are trimmed on reading, so this would come back as k.
    QTest::newRow("blank before key") << u"A"_s << u" k"_s << QByteArray("1");
    QTest::newRow("blank after key") << u"A"_s << u"k\t"_s << QByteArray("1");
    // The line k=v=1 would read as key k with the value v=1.
    QTest::newRow("equals sign in key") << u"A"_s << u"k=v"_s << QByteArray("1");
    QTest::newRow("key looks like comment") << u"A"_s << u";k"_s << QByteArray("1");
    QTest::newRow("key looks like section") << u"A"_s << u"[B]"_s << QByteArray("1");
    QTest::newRow("line break in key") << u"A"_s << u"k\n[B]"_s << QByteArray("1");
    // Put between brackets, this name would become the three lines [A], k=2 and [C], adding a
    // header and a key nobody asked for.
    QTest::newRow("line break in section") << u"A]\nk=2\n[C"_s << u"k"_s << QByteArray("1");
    QTest::newRow("blank around section") << u" A"_s << u"k"_s << QByteArray("1");
    // The rest of the value would become a line of its own and open section B.
    QTest::newRow("LF in value") << u"A"_s << u"k"_s << QByteArray("1\n[B]");
    QTest::newRow("CR in value") << u"A"_s << u"k"_s << QByteArray("1\r2");
}

void TestIniDocument::rejectsWhatWouldNotReadBack() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, value);

    const QByteArray before("[A]\r\nk=0\r\n");
    IniDocument document(before);
    QVERIFY(!document.setValue(section, key, value));
    // A refusal has to come before the first change, so that the document is left as it was.
    QCOMPARE(document.bytes(), before);
}

namespace {

// The same seed gives the same bytes, so a failing row can be repeated. Without an alphabet the
// bytes range over 0 to 255.
QByteArray randomBytes(quint32 seed, qsizetype size, QByteArrayView alphabet = {}) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = alphabet.isEmpty() ? char(random.bounded(256))
                               : alphabet[random.bounded(int(alphabet.size()))];
    return bytes;
}

QByteArray numberedLines(const char *pattern, int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray(pattern).replace("#", QByteArray::number(i));
    return bytes;
}

} // namespace

// hasSection tells whether the input already holds the placement section. None of the inputs may
// hold Top in it, since survivesHostileInput first expects the key to be missing.
void TestIniDocument::survivesHostileInput_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("hasSection");

    QTest::newRow("1 MiB of NUL") << QByteArray(1 << 20, '\0') << false;
    QTest::newRow("1 MiB key line") << QByteArray(1 << 20, 'k') + "=v" << false;
    QTest::newRow("1 MiB section header") << '[' + QByteArray(1 << 20, 's') + ']' << false;
    QTest::newRow("1 MiB of '['") << QByteArray(1 << 20, '[') << false;
    QTest::newRow("100000 blank lines") << QByteArray("\n").repeated(100000) << false;
    // Work growing with the square of the line count would take some 10 billion steps on an input
    // like this.
    QTest::newRow("100000 sections") << numberedLines("[s#]\n", 100000) << false;
    QTest::newRow("100000 keys in the section")
        << win1251(u"[Розміщення вікна]\r\n") + numberedLines("k#=#\r\n", 100000) << true;
    // The new key goes under the first of these headers, in front of the others, so the old bytes
    // are not a prefix of the result.
    QTest::newRow("100000 sections of the same name")
        << win1251(u"[Розміщення вікна]\n").repeated(100000) << true;
    for (quint32 seed = 1; seed <= 3; ++seed) {
        QTest::addRow("random bytes %u", seed) << randomBytes(seed, 1 << 16) << false;
        // These are the characters INI syntax is made of, with a letter in both cases from ASCII
        // and Cyrillic, so headers, quotes and comments turn up far more often than among random
        // bytes. The letters cannot spell the placement section's name.
        QTest::addRow("random INI characters %u", seed)
            << randomBytes(seed, 1 << 16, raw("[]=;\"' \t\r\n\0aA\xC0\xE0")) << false;
    }
}

void TestIniDocument::survivesHostileInput() {
    QFETCH(QByteArray, before);
    QFETCH(bool, hasSection);

    IniDocument document(before);
    QVERIFY(!document.value(placementSection, u"Top"_s).has_value());
    QVERIFY(document.setValue(placementSection, u"Top"_s, "428"));
    // A new section is appended, so the whole input, however malformed, has to stand unchanged
    // before it.
    if (!hasSection)
        QVERIFY(document.bytes().startsWith(before));
    QCOMPARE(document.value(placementSection, u"Top"_s).value_or("(missing)"), "428");
    const qsizetype size = document.bytes().size();
    QVERIFY(document.setValue(placementSection, u"Top"_s, "-2000"));
    // "-2000" is two bytes longer than "428". Growth by exactly that much shows the value was
    // replaced and no second line was added.
    QCOMPARE(document.bytes().size(), size + 2);
    QCOMPARE(document.value(placementSection, u"top"_s).value_or("(missing)"), "-2000");
}

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
