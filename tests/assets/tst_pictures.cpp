// SPDX-License-Identifier: MIT
#include <QPainter>
#include <QTest>

#include "assets/assets.h"
#include "assets/pictures.h"

// The face's pictures are compiled in as pixels; they must draw exactly as
// the committed PNG files do.
class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void samePixelsAsPng_data();
    void samePixelsAsPng();
    void iconHasEverySize();
    void iconDrawsAsFromPngFiles_data();
    void iconDrawsAsFromPngFiles();
};

namespace {

// Paints the picture over an opaque colour that is neither black nor white, so that a difference
// in transparency changes the resulting pixels.
QImage drawn(const QPixmap &picture) {
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(QColor(12, 34, 56));
    // The painter is a temporary that ends with this statement, so painting on the canvas is
    // finished before it is returned.
    QPainter(&canvas).drawPixmap(0, 0, picture);
    return canvas;
}

} // namespace

void TestPictures::samePixelsAsPng_data() {
    QTest::addColumn<const zorelik::assets::Picture *>("picture");
    QTest::addColumn<QString>("file");

    using zorelik::assets::Drawings;
    for (const auto &[drawings, name] :
         {std::pair<const Drawings *, QString>{&zorelik::assets::skin, QStringLiteral("skin")},
          {&zorelik::assets::check, QStringLiteral("check")},
          {&zorelik::assets::question, QStringLiteral("question")}}) {
        // The row keeps the address of a picture inside a namespace-level object, not inside the
        // loop's temporary list, so it is still valid when the test runs.
        QTest::newRow(qPrintable(name)) << &drawings->x1 << name + QStringLiteral(".png");
        QTest::newRow(qPrintable(name + QStringLiteral("@1.5x")))
            << &drawings->x1_5 << name + QStringLiteral("@1.5x.png");
        QTest::newRow(qPrintable(name + QStringLiteral("@2x")))
            << &drawings->x2 << name + QStringLiteral("@2x.png");
    }
}

void TestPictures::samePixelsAsPng() {
    QFETCH(const zorelik::assets::Picture *, picture);
    QFETCH(QString, file);

    QImage png(QStringLiteral(ASSETS_DIR "/") + file, "PNG");
    QVERIFY(!png.isNull());
    // The compiled-in pixels carry no scale; the file name's @2x gives one.
    png.setDevicePixelRatio(1);
    const QImage embedded = picture->image();
    QCOMPARE(embedded.size(), png.size());
    // Compared before the conversion below, which would give both images the same format and hide
    // a missing alpha channel.
    QCOMPARE(embedded.hasAlphaChannel(), png.hasAlphaChannel());
    // QImage's comparison takes the format into account, so the PNG is first brought to the
    // embedded format; what the decoder happened to choose then does not matter.
    QCOMPARE(embedded, png.convertToFormat(embedded.format()));
    // Compares the two again as painted pixmaps, the form in which they reach the screen.
    QCOMPARE(drawn(QPixmap::fromImage(embedded)), drawn(QPixmap::fromImage(png)));
}

void TestPictures::iconHasEverySize() {
    const QIcon icon = zorelik::assets::appIcon();
    // QIcon may return a pixmap smaller than asked for, so an exact match is needed to show that
    // the size is there.
    for (int size : {16, 32, 48, 64, 72, 96, 128})
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
}

void TestPictures::iconDrawsAsFromPngFiles_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QIcon::Mode>("mode");

    // Below, between, at and above the drawn sizes, and not square.
    for (const QSize size :
         {QSize(8, 8), QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(33, 33), QSize(72, 72),
          QSize(100, 100), QSize(200, 200), QSize(22, 16), QSize(40, 90)}) {
        const QByteArray name =
            QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow(name + " normal") << size << QIcon::Normal;
        QTest::newRow(name + " disabled") << size << QIcon::Disabled;
    }
}

// Qt's own engine with the PNG files is the reference for which size is
// drawn and how it is scaled.
void TestPictures::iconDrawsAsFromPngFiles() {
    QFETCH(QSize, size);
    QFETCH(QIcon::Mode, mode);

    QIcon png;
    // The same seven sizes as in iconHasEverySize; a size missing on one side could make the two
    // icons choose different sources for scaling.
    for (int side : {16, 32, 48, 64, 72, 96, 128})
        png.addFile(QStringLiteral(ASSETS_DIR "/icon-%1.png").arg(side), QSize(side, side));
    const QIcon icon = zorelik::assets::appIcon();

    QCOMPARE(icon.actualSize(size, mode), png.actualSize(size, mode));
    QCOMPARE(icon.pixmap(size, mode).toImage(), png.pixmap(size, mode).toImage());

    // The canvas is 6 pixels larger each way and the icon is painted at (3, 3), which leaves a
    // 3-pixel border all round. Wrong centring or painting outside the rectangle therefore shows
    // up as a difference: a 22 by 16 icon gets a 28 by 22 canvas.
    const auto painted = [&](const QIcon &source) {
        QImage canvas(size + QSize(6, 6), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(12, 34, 56));
        QPainter painter(&canvas);
        source.paint(&painter, QRect(QPoint(3, 3), size), Qt::AlignCenter, mode);
        return canvas;
    };
    QCOMPARE(painted(icon), painted(png));
}

// QPixmap and QIcon need a running GUI application, which this macro creates before the tests
// start.
QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
