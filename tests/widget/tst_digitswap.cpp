// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/digitswap.h"

// The clock's digits swapped without shaping: only where every digit has
// shown one glyph and one advance, and only for texts that differ in digits.
class TestDigitSwap : public QObject {
    Q_OBJECT
private slots:
    void derives_data();
    void derives();
    void endsOnAnyDoubt();
};

namespace {

// A text in a made-up font: each character's glyph is its code, and its
// advance comes from the table (10 where the table has none).
DigitSwap::Text laidOut(const QString &text, const QHash<QChar, qreal> &advances = {}) {
    QList<quint32> glyphs;
    QList<QPointF> places;
    qreal x = 0;
    for (QChar c : text) {
        glyphs.append(c.unicode());
        places.append({x, 12});
        x += advances.value(c, 10);
    }
    DigitSwap::Text laid{text, {}, x};
    laid.run.setGlyphIndexes(glyphs);
    laid.run.setPositions(places);
    laid.run.setBoundingRect({0, 0, x, 14});
    return laid;
}

} // namespace

void TestDigitSwap::derives_data() {
    QTest::addColumn<QString>("learned");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("derived");

    QTest::newRow("a second") << "0123456789"
                              << "T: 12:34:56"
                              << "T: 12:34:57" << true;
    QTest::newRow("a minute") << "0123456789"
                              << "T: 12:34:59"
                              << "T: 12:35:00" << true;
    QTest::newRow("a digit never seen") << "012345"
                                        << "T: 12:34:56"
                                        << "T: 12:34:59" << false;
    QTest::newRow("a letter changed") << "0123456789"
                                      << "T: 11:59:59 AM"
                                      << "T: 11:59:59 PM" << false;
    QTest::newRow("a longer text") << "0123456789"
                                   << "T: 9:59:59"
                                   << "T: 10:00:00" << false;
    QTest::newRow("a digit for a letter") << "0123456789"
                                          << "T: 12:34:5a"
                                          << "T: 12:34:56" << false;
}

// What is derived is what laying the text out gives, advances of every
// width included.
void TestDigitSwap::derives() {
    QFETCH(QString, learned);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, derived);

    for (const QHash<QChar, qreal> &advances :
         {QHash<QChar, qreal>{}, QHash<QChar, qreal>{{u'1', 4.5}, {u'7', 9.25}, {u'0', 11}}}) {
        DigitSwap swap;
        swap.learn(laidOut(learned, advances));
        const std::optional<DigitSwap::Text> text = swap.derive(laidOut(from, advances), to);
        QCOMPARE(text.has_value(), derived);
        if (text)
            QVERIFY(sameLayout(*text, laidOut(to, advances)));
    }
}

void TestDigitSwap::endsOnAnyDoubt() {
    const QString from = QStringLiteral("T: 12:34:56");
    const QString to = QStringLiteral("T: 12:34:57");
    {
        // A digit moved by its neighbour (kerning): seen with two advances.
        DigitSwap swap;
        swap.learn(laidOut(QStringLiteral("0123456789")));
        DigitSwap::Text kerned = laidOut(QStringLiteral("17"));
        QList<QPointF> places = kerned.run.positions();
        places[1].rx() -= 1;
        kerned.run.setPositions(places);
        swap.learn(kerned);
        QVERIFY(!swap.usable());
        QVERIFY(!swap.derive(laidOut(from), to));
    }
    {
        // Shown with another glyph where it stands.
        DigitSwap swap;
        swap.learn(laidOut(QStringLiteral("0123456789")));
        DigitSwap::Text other = laidOut(QStringLiteral("7"));
        other.run.setGlyphIndexes({900});
        swap.learn(other);
        QVERIFY(!swap.derive(laidOut(from), to));
    }
    {
        // More glyphs than characters: nothing to learn or derive.
        DigitSwap swap;
        DigitSwap::Text ligature = laidOut(QStringLiteral("0123456789"));
        ligature.text.chop(1);
        swap.learn(ligature);
        QVERIFY(!swap.derive(laidOut(from), to));
    }
    {
        // Checked against shaping, a difference ends the shortcut.
        DigitSwap swap;
        swap.learn(laidOut(QStringLiteral("0123456789")));
        for (int i = 0; i < DigitSwap::Checks; ++i) {
            QVERIFY(swap.checking());
            swap.checked(true);
        }
        QVERIFY(!swap.checking());
        QVERIFY(swap.derive(laidOut(from), to));
        swap.checked(false);
        QVERIFY(!swap.derive(laidOut(from), to));
    }
}

QTEST_APPLESS_MAIN(TestDigitSwap)
#include "tst_digitswap.moc"
