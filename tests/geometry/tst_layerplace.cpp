// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/layerplace.h"
#include "widget/snap.h"

Q_DECLARE_METATYPE(QList<QRect>)

class TestLayerPlace : public QObject {
    Q_OBJECT
private slots:
    void place_data();
    void place();
    void usableAreas();
    void snapsInsideWhatBarsLeave();
};

namespace {

// A 1280 x 800 output, and a 2× one of 1920 x 1080 logical pixels left of
// it and higher up.
const QRect Main(0, 0, 1280, 800);
const QRect Left(-1920, -280, 1920, 1080);
const QSize Widget(115, 117);

} // namespace

void TestLayerPlace::place_data() {
    QTest::addColumn<QList<QRect>>("outputs");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<int>("output");
    QTest::addColumn<QPoint>("margins");

    const QList<QRect> both{Main, Left};
    QTest::newRow("design place") << QList<QRect>{Main} << QPoint(524, 428) << 0
                                  << QPoint(524, 428);
    QTest::newRow("on the left output") << both << QPoint(-400, -100) << 1 << QPoint(1520, 180);
    QTest::newRow("mostly left") << both << QPoint(-60, 10) << 1 << QPoint(1860, 290);
    QTest::newRow("mostly main") << both << QPoint(-50, 10) << 0 << QPoint(-50, 10);
    // Off every output: counted from the nearest one.
    QTest::newRow("below the main output") << both << QPoint(300, 900) << 0 << QPoint(300, 900);
    QTest::newRow("no outputs") << QList<QRect>{} << QPoint(524, 428) << -1 << QPoint();
}

void TestLayerPlace::place() {
    QFETCH(QList<QRect>, outputs);
    QFETCH(QPoint, topLeft);
    const LayerPlace got = layerPlaceFor(QRect(topLeft, Widget), outputs);
    QTEST(got.output, "output");
    QTEST(got.margins, "margins");
}

void TestLayerPlace::usableAreas() {
    // A bar 24 high leaves 1280 x 776 on the main output; the left one has
    // not answered yet.
    const QList<QRect> areas = layerUsableAreas({Main, Left}, {QSize(1280, 776), QSize()});
    QCOMPARE(areas, (QList<QRect>{QRect(0, 0, 1280, 776), Left}));
    QCOMPARE(layerUsableAreas({Main}, {}), QList<QRect>{Main});
}

// Margins count from the usable area's corner, so the bottom edge snaps to
// the bar's top (776), not to the output's (800).
void TestLayerPlace::snapsInsideWhatBarsLeave() {
    const QRect usable = layerUsableAreas({Main}, {QSize(1280, 776)}).constFirst();
    QCOMPARE(SnapWindowPosition({1160, 654}, Widget, usable), QPoint(1165, 659));
    QCOMPARE(SnapWindowPosition({600, 5}, Widget, usable), QPoint(600, 0));
}

QTEST_APPLESS_MAIN(TestLayerPlace)
#include "tst_layerplace.moc"
