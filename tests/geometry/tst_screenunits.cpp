// SPDX-License-Identifier: MIT
#include "widget/screenunits.h"

#include <QTest>

// Checks the conversion between screen pixels and Qt's device-independent pixels in ScreenUnits.
// Single points are converted both ways against fixed values, a sweep of places is sent to screen
// pixels and back, and work areas are converted for a screen given by its index. Each test builds
// its ScreenUnits from a list of screens, each with a device-independent geometry and a scale
// factor.
class TestScreenUnits : public QObject {
    Q_OBJECT
private slots:
    void points_data();
    void points();
    void roundTrip_data();
    void roundTrip();
    void areas_data();
    void areas();
};

namespace {

// One monitor of 2560 x 1600 screen pixels at 2x, and one beside it at 1x:
// Qt keeps the second's corner at screen pixel 2560.
const QList<ScreenScale> mixed{{QRect(0, 0, 1280, 800), 2}, {QRect(2560, 0, 1280, 1024), 1}};

} // namespace

void TestScreenUnits::points_data() {
    QTest::addColumn<QList<ScreenScale>>("screens");
    QTest::addColumn<QPoint>("native");
    QTest::addColumn<QPoint>("deviceIndependent");

    QTest::newRow("scale 1") << QList<ScreenScale>{{QRect(0, 0, 1280, 800), 1}} << QPoint(524, 428)
                             << QPoint(524, 428);
    QTest::newRow("scale 2") << QList<ScreenScale>{{QRect(0, 0, 1280, 800), 2}} << QPoint(1048, 856)
                             << QPoint(524, 428);
    // 524 x 1.5 = 786 and 428 x 1.5 = 642. The places in these rows are whole numbers in both
    // units, so the body can demand equality in both directions.
    QTest::newRow("scale 1.5") << QList<ScreenScale>{{QRect(0, 0, 1707, 1067), 1.5}}
                               << QPoint(786, 642) << QPoint(524, 428);
    QTest::newRow("scale 1.25") << QList<ScreenScale>{{QRect(0, 0, 2048, 1280), 1.25}}
                                << QPoint(655, 535) << QPoint(524, 428);
    // The point lies on no screen, yet it is still scaled by 2.
    QTest::newRow("off the left at 2")
        << QList<ScreenScale>{{QRect(0, 0, 1280, 800), 2}} << QPoint(-200, 100) << QPoint(-100, 50);
    // Offsets count from the screen's own corner: 2560 + (2660 - 2560) / 1 = 2660.
    QTest::newRow("second monitor at 1") << mixed << QPoint(2660, 300) << QPoint(2660, 300);
    // x = 2000 is past the first screen's device-independent width of 1280 but inside its 2560
    // screen pixels, so it is halved.
    QTest::newRow("first monitor at 2") << mixed << QPoint(2000, 300) << QPoint(1000, 150);
}

void TestScreenUnits::points() {
    QFETCH(QList<ScreenScale>, screens);
    QFETCH(QPoint, native);
    QFETCH(QPoint, deviceIndependent);
    const ScreenUnits units(screens);
    QCOMPARE(units.toDeviceIndependent(native), deviceIndependent);
    QCOMPARE(units.toNative(deviceIndependent), native);
}

// A place the program chose survives a read back from X unchanged: a press
// must never move the window, whatever the scale.
void TestScreenUnits::roundTrip_data() {
    QTest::addColumn<qreal>("factor");
    for (const qreal factor : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
        QTest::addRow("%g", factor) << factor;
}

void TestScreenUnits::roundTrip() {
    QFETCH(qreal, factor);
    const ScreenUnits units({{QRect(0, 0, 1600, 1000), factor}});
    // The sweep starts left of the 1600 wide screen and ends right of it. The step of 7 visits odd
    // and even places, so fractional factors have to round: -293 at 1.5 is -439.5, and either
    // neighbour divides back to about -293.
    for (int x = -300; x < 1700; x += 7) {
        const QPoint place(x, x / 2);
        // Only this direction can hold in general: above scale 1 several screen pixels share one
        // device-independent pixel.
        QCOMPARE(units.toDeviceIndependent(units.toNative(place)), place);
    }
}

void TestScreenUnits::areas_data() {
    QTest::addColumn<QList<ScreenScale>>("screens");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("native");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("scale 2, bottom panel") << QList<ScreenScale>{{QRect(0, 0, 1280, 800), 2}} << 0
                                           << QRect(0, 0, 2560, 1552) << QRect(0, 0, 1280, 776);
    // A 25 px panel at 1.5 ends at 16.67: the area starts after it.
    QTest::newRow("scale 1.5, top panel, shrunk inward")
        << QList<ScreenScale>{{QRect(0, 0, 1707, 1067), 1.5}} << 0 << QRect(0, 25, 2560, 1575)
        << QRect(0, 17, 1706, 1049);
    QTest::newRow("second monitor keeps its corner")
        << mixed << 1 << QRect(2560, 30, 1280, 994) << QRect(2560, 30, 1280, 994);
    // Index 5 is past the end of the two screens, and the area comes back unchanged.
    QTest::newRow("no such screen") << mixed << 5 << QRect(1, 2, 3, 4) << QRect(1, 2, 3, 4);
}

void TestScreenUnits::areas() {
    QFETCH(QList<ScreenScale>, screens);
    QFETCH(int, index);
    QFETCH(QRect, native);
    QTEST(ScreenUnits(screens).areaToDeviceIndependent(index, native), "expected");
}

QTEST_GUILESS_MAIN(TestScreenUnits)
#include "tst_screenunits.moc"
