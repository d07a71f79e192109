// SPDX-License-Identifier: MIT
#include "settings/cp1251.h"

#include "fixtures.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void undecodableBytes_data();
    void undecodableBytes();
    void unencodableCharacters_data();
    void unencodableCharacters();
};

void TestCp1251::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << u"Top=428"_s << QByteArray("Top=428");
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
    QTest::newRow("lone high surrogate at end") << u"x"_s + QChar(0xD800) << QByteArray("x?");
    QTest::newRow("lone low surrogate") << QChar(0xDC00) + u"я"_s << QByteArray("?\xFF");
    QTest::newRow("Greek mu beside micro sign") << u"µμ"_s << QByteArray("\xB5?");
}

void TestCp1251::unencodableCharacters() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(settings::toCp1251(text), bytes);
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
