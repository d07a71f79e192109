// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/paintedtiles.h"

// Checks the tile store and the copying of a tile into an image. The store is filled past its
// limit to see that the oldest keys go first, and copyTile is tried at and beyond the edges, where
// it must copy the whole tile or nothing.
class TestPaintedTiles : public QObject {
    Q_OBJECT
private slots:
    void keepsTheNewestUpToTheLimit();
    void copiesOnlyWhatFits_data();
    void copiesOnlyWhatFits();
};

namespace {

QImage filled(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

void TestPaintedTiles::keepsTheNewestUpToTheLimit() {
    PaintedTiles tiles;
    // Five more than fit, so keys 0 to 4 are pushed out and 5 is the oldest left.
    for (int i = 0; i < PaintedTiles::Limit + 5; ++i)
        tiles.keep(QByteArray::number(i), filled({2, 2}, QRgb(i)));
    QCOMPARE(tiles.size(), PaintedTiles::Limit);
    QVERIFY(!tiles.find("0"));
    QVERIFY(!tiles.find("4"));
    // Format_RGB32 has no alpha and reads as opaque, so the colour 5 comes back as 0xff000005.
    QCOMPARE(tiles.find("5")->pixel(0, 0), 0xff000005u);
    // Keeping a key again replaces its tile without pushing another out.
    tiles.keep("5", filled({2, 2}, 0xff123456));
    QCOMPARE(tiles.size(), PaintedTiles::Limit);
    QCOMPARE(tiles.find("5")->pixel(1, 1), 0xff123456u);
    tiles.clear();
    QCOMPARE(tiles.size(), 0);
    QVERIFY(!tiles.find("5"));
}

void TestPaintedTiles::copiesOnlyWhatFits_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("copied");

    QTest::newRow("inside") << QPoint(3, 4) << int(QImage::Format_RGB32) << true;
    // The tile is 4 by 3, so from (6, 7) it ends exactly at 10 by 10; starting at x = 7 it would
    // need 11 columns.
    QTest::newRow("at the far corner") << QPoint(6, 7) << int(QImage::Format_RGB32) << true;
    QTest::newRow("one pixel past the edge") << QPoint(7, 7) << int(QImage::Format_RGB32) << false;
    QTest::newRow("left of the image") << QPoint(-1, 0) << int(QImage::Format_RGB32) << false;
    QTest::newRow("other format") << QPoint(0, 0) << int(QImage::Format_ARGB32_Premultiplied)
                                  << false;
}

void TestPaintedTiles::copiesOnlyWhatFits() {
    QFETCH(QPoint, at);
    QFETCH(int, format);
    QFETCH(bool, copied);

    QImage target = filled({10, 10}, 0xff000000);
    const QImage tile = filled({4, 3}, 0xffabcdef, QImage::Format(format));
    QCOMPARE(copyTile(target, at, tile), copied);
    // Every pixel is compared, so a refused copy must leave the target untouched.
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const bool inTile = copied && QRect(at, tile.size()).contains(x, y);
            QCOMPARE(target.pixel(x, y), inTile ? 0xffabcdefu : 0xff000000u);
        }
    }
}

QTEST_GUILESS_MAIN(TestPaintedTiles)
#include "tst_paintedtiles.moc"
