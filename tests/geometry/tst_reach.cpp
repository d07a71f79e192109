// SPDX-License-Identifier: MIT
#include "widget/reach.h"

#include <QTest>

// Checks that a window with enough of itself on a monitor stays put, and that one without is
// brought back into the work area. The body joins withinReach() and nearestPlaceInside(), so each
// row states only the window and its final top left corner.
class TestReach : public QObject {
    Q_OBJECT
private slots:
    void reach_data();
    void reach();
};

void TestReach::reach_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QPoint>("expected");

    // One 1280 x 800 monitor with a 24 px panel at the bottom.
    QTest::newRow("design place") << QRect(524, 428, 115, 117) << QPoint(524, 428);
    QTest::newRow("the origin") << QRect(0, 0, 115, 117) << QPoint(0, 0);
    // 1280 - 1260 leaves exactly 20 columns visible, which is enough. One pixel further leaves 19,
    // and the window goes to 1280 - 115 = 1165.
    QTest::newRow("20 px left on the right") << QRect(1260, 300, 115, 117) << QPoint(1260, 300);
    QTest::newRow("19 px left on the right") << QRect(1261, 300, 115, 117) << QPoint(1165, 300);
    QTest::newRow("an 11 px sliver") << QRect(1269, 300, 115, 117) << QPoint(1165, 300);
    // The top edge has the same limit: -97 + 117 leaves 20 rows, -98 leaves 19.
    QTest::newRow("20 px left at the top") << QRect(400, -97, 115, 117) << QPoint(400, -97);
    QTest::newRow("19 px left at the top") << QRect(400, -98, 115, 117) << QPoint(400, 0);
    QTest::newRow("far off the left") << QRect(-2000, 300, 115, 117) << QPoint(0, 300);
    QTest::newRow("below, into the work area")
        << QRect(600, 790, 115, 117) << QPoint(600, 776 - 117);
    QTest::newRow("off a corner") << QRect(5000, 5000, 115, 117) << QPoint(1280 - 115, 776 - 117);
    // It cannot fit, so its top left corner is aligned, not its bottom right one.
    QTest::newRow("larger than the work area") << QRect(-3000, 0, 2000, 2000) << QPoint(0, 0);
}

void TestReach::reach() {
    QFETCH(QRect, window);
    QFETCH(QPoint, expected);
    const QList<QRect> monitors{QRect(0, 0, 1280, 800)};
    const QList<QRect> workAreas{QRect(0, 0, 1280, 776)};
    // Reach is judged against the whole monitor, panel included; only the way back uses the work
    // area.
    const QPoint place = withinReach(window, monitors)
                             ? window.topLeft()
                             : nearestPlaceInside(window, monitors, workAreas);
    QCOMPARE(place, expected);
}

QTEST_GUILESS_MAIN(TestReach)
#include "tst_reach.moc"
