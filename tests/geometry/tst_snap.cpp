// SPDX-License-Identifier: MIT
#include "widget/snap.h"

#include <QTest>

// Checks how a proposed window position is pulled flush to the edges of a work area. The first
// pair of functions tests SnapWindowPosition() in plain units. The second gives the same proposed
// place in screen pixels to snapInScreenPixels(), which scales the window and the snapping
// distance, and to flushAgain(), which only mends offsets smaller than one device-independent
// pixel.
class TestSnap : public QObject {
    Q_OBJECT
private slots:
    void snap_data();
    void snap();
    void screenPixels_data();
    void screenPixels();
};

// Rows come in pairs around the limit: 9 px from an edge snaps, 10 px does not, inside or outside
// the area. When opposite edges are both in range, right and bottom win even if they are farther:
// at y = 2 in an area 125 high the top is 2 away and the bottom position, 125 - 117 = 8, is 6
// away, yet 8 is expected.
void TestSnap::snap_data() {
    QTest::addColumn<QPoint>("proposed");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QPoint>("expected");

    // A 1280x800 screen with a 24 px panel at the bottom; the face is 115x117.
    const QRect screen(0, 0, 1280, 776);
    const QSize face(115, 117);

    QTest::newRow("far from edges") << QPoint(500, 300) << face << screen << QPoint(500, 300);
    QTest::newRow("left gap 9") << QPoint(9, 300) << face << screen << QPoint(0, 300);
    QTest::newRow("left gap 10") << QPoint(10, 300) << face << screen << QPoint(10, 300);
    QTest::newRow("left overhang 9") << QPoint(-9, 300) << face << screen << QPoint(0, 300);
    QTest::newRow("left overhang 10") << QPoint(-10, 300) << face << screen << QPoint(-10, 300);
    QTest::newRow("top gap 9") << QPoint(500, 9) << face << screen << QPoint(500, 0);
    QTest::newRow("top gap 10") << QPoint(500, 10) << face << screen << QPoint(500, 10);
    // The flush position is 1280 - 115 = 1165, and 1156 is 9 short of it.
    QTest::newRow("right gap 9") << QPoint(1156, 300) << face << screen << QPoint(1165, 300);
    QTest::newRow("right gap 10") << QPoint(1155, 300) << face << screen << QPoint(1155, 300);
    QTest::newRow("right overhang 9") << QPoint(1174, 300) << face << screen << QPoint(1165, 300);
    QTest::newRow("right overhang 10") << QPoint(1175, 300) << face << screen << QPoint(1175, 300);
    // Flush with the panel's top means 776 - 117 = 659.
    QTest::newRow("bottom gap 9") << QPoint(500, 650) << face << screen << QPoint(500, 659);
    QTest::newRow("bottom gap 10") << QPoint(500, 649) << face << screen << QPoint(500, 649);
    QTest::newRow("bottom overhang 9") << QPoint(500, 668) << face << screen << QPoint(500, 659);
    // Each axis snaps on its own: x grows by 5 while y shrinks by 6.
    QTest::newRow("corner") << QPoint(1160, 665) << face << screen << QPoint(1165, 659);
    // Only exactly (0, 0) is exempt from snapping; one pixel away, the usual rule applies.
    QTest::newRow("near origin") << QPoint(0, 1) << face << screen << QPoint(0, 0);

    // Work area barely wider and taller than the window: both edges in reach.
    QTest::newRow("right and bottom win")
        << QPoint(3, 2) << face << QRect(0, 0, 120, 125) << QPoint(5, 8);

    // An area that does not start at the origin shows that distances count from its own corner,
    // not from zero.
    const QRect secondMonitor(1280, 24, 1280, 776);
    // Without the exception (0, 0) would snap to this work area's top left corner.
    QTest::newRow("origin left alone")
        << QPoint(0, 0) << face << QRect(6, 8, 1268, 768) << QPoint(0, 0);
    QTest::newRow("offset work area, top left")
        << QPoint(1285, 30) << face << secondMonitor << QPoint(1280, 24);
    // The flush corner is 1280 + 1280 - 115 = 2445 and 24 + 776 - 117 = 683.
    QTest::newRow("offset work area, bottom right")
        << QPoint(2440, 680) << face << secondMonitor << QPoint(2445, 683);
    QTest::newRow("offset work area, left gap 10")
        << QPoint(1290, 300) << face << secondMonitor << QPoint(1290, 300);

    // The right edge is at -1024 + 1024 = 0 and the bottom at -100 + 768 = 668, so the flush
    // corner is (-115, 551).
    const QRect leftOfPrimary(-1024, -100, 1024, 768);
    QTest::newRow("negative, top left")
        << QPoint(-1020, -95) << face << leftOfPrimary << QPoint(-1024, -100);
    QTest::newRow("negative, bottom right")
        << QPoint(-120, 550) << face << leftOfPrimary << QPoint(-115, 551);
}

void TestSnap::snap() {
    QFETCH(QPoint, proposed);
    QFETCH(QSize, size);
    QFETCH(QRect, workArea);
    QTEST(SnapWindowPosition(proposed, size, workArea), "expected");
}

// The snapping distance scales with the factor: 20 px at 2 and 12.5 px at 1.25, so there a gap of
// 12 snaps and 13 does not. The area ends at 27 + 1549 = 1576, which puts a window 234 high flush
// at 1342.
void TestSnap::screenPixels_data() {
    QTest::addColumn<QPoint>("proposed");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QPoint>("snapped");
    QTest::addColumn<QPoint>("flushAgain");

    // 2560x1600 screen pixels, a 27 px panel at the top and a 24 px one at
    // the bottom: the work area's top lies between two device-independent
    // pixels at 2.
    const QRect area(0, 27, 2560, 1549);
    // 230x234 at 2, 144x146 at 1.25, 173x176 at 1.5.
    QTest::newRow("2, top gap 19") << QPoint(800, 46) << 2.0 << QPoint(800, 27) << QPoint(800, 46);
    QTest::newRow("2, top gap 20") << QPoint(800, 47) << 2.0 << QPoint(800, 47) << QPoint(800, 47);
    // One screen pixel is half a device-independent pixel at 2, an offset that rounding alone can
    // cause, so flushAgain() removes it too.
    QTest::newRow("2, a pixel below the top")
        << QPoint(800, 28) << 2.0 << QPoint(800, 27) << QPoint(800, 27);
    QTest::newRow("2, a pixel above the top")
        << QPoint(800, 26) << 2.0 << QPoint(800, 27) << QPoint(800, 27);
    // Two screen pixels are a whole device-independent pixel at 2. That may be a chosen place, so
    // only snapping moves it.
    QTest::newRow("2, two pixels off the top")
        << QPoint(800, 29) << 2.0 << QPoint(800, 27) << QPoint(800, 29);
    QTest::newRow("2, bottom") << QPoint(800, 1340) << 2.0 << QPoint(800, 1342)
                               << QPoint(800, 1340);
    QTest::newRow("2, right") << QPoint(2329, 500) << 2.0 << QPoint(2330, 500) << QPoint(2330, 500);
    // 117 x 1.25 = 146.25 rounds to 146, and 1576 - 146 = 1430.
    QTest::newRow("1.25, bottom") << QPoint(800, 1429) << 1.25 << QPoint(800, 1430)
                                  << QPoint(800, 1430);
    QTest::newRow("1.25, top gap 12")
        << QPoint(800, 39) << 1.25 << QPoint(800, 27) << QPoint(800, 39);
    QTest::newRow("1.25, top gap 13")
        << QPoint(800, 40) << 1.25 << QPoint(800, 40) << QPoint(800, 40);
    QTest::newRow("1.5, right") << QPoint(2386, 500) << 1.5 << QPoint(2387, 500)
                                << QPoint(2387, 500);
    // At scale 1 a single pixel is already a whole device-independent one, so flushAgain() has
    // nothing to mend.
    QTest::newRow("1, nothing is flushed again")
        << QPoint(800, 28) << 1.0 << QPoint(800, 27) << QPoint(800, 28);
    QTest::newRow("2, origin left alone") << QPoint(0, 0) << 2.0 << QPoint(0, 0) << QPoint(0, 0);
}

// A place in screen pixels snaps with the buffer and the window scaled, and
// a place that only rounding took off an edge is put back.
void TestSnap::screenPixels() {
    QFETCH(QPoint, proposed);
    QFETCH(qreal, factor);
    const QRect area(0, 27, 2560, 1549);
    const QSize face(115, 117);
    // Both functions get the unscaled 115 x 117 size along with the factor; scaling the size is
    // their work.
    QTEST(snapInScreenPixels(proposed, face, area, factor), "snapped");
    QTEST(flushAgain(proposed, face, area, factor), "flushAgain");
}

QTEST_GUILESS_MAIN(TestSnap)
#include "tst_snap.moc"
