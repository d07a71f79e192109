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
};

namespace {

QImage drawn(const QPixmap &picture) {
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(QColor(12, 34, 56));
    QPainter(&canvas).drawPixmap(0, 0, picture);
    return canvas;
}

} // namespace

void TestPictures::samePixelsAsPng_data() {
    QTest::addColumn<const zorelik::assets::Picture *>("picture");
    QTest::addColumn<QString>("file");

    QTest::newRow("skin") << &zorelik::assets::skin << "skin.png";
    QTest::newRow("check") << &zorelik::assets::check << "check.png";
    QTest::newRow("question") << &zorelik::assets::question << "question.png";
}

void TestPictures::samePixelsAsPng() {
    QFETCH(const zorelik::assets::Picture *, picture);
    QFETCH(QString, file);

    const QImage png(QStringLiteral(ASSETS_DIR "/") + file, "PNG");
    QVERIFY(!png.isNull());
    const QImage embedded = picture->image();
    QCOMPARE(embedded.size(), png.size());
    QCOMPARE(embedded.hasAlphaChannel(), png.hasAlphaChannel());
    QCOMPARE(embedded, png.convertToFormat(embedded.format()));
    QCOMPARE(drawn(QPixmap::fromImage(embedded)), drawn(QPixmap::fromImage(png)));
}

void TestPictures::iconHasEverySize() {
    const QIcon icon = zorelik::assets::appIcon();
    for (int size : {16, 32, 48, 64, 72, 96, 128})
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
