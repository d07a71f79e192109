// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/translucency.h"

// Checks keyedTranslucent() pixel by pixel: the key colour becomes fully transparent, and other
// colours are scaled to the opacity as premultiplied values. pixels_data() supplies a face colour,
// an opacity and the expected result, which pixels() tries on two source formats; keepsSize()
// covers an image that mixes key and other pixels.
class TestTranslucency : public QObject {
    Q_OBJECT
private slots:
    void pixels_data();
    void pixels();
    void keepsSize();
};

namespace {
constexpr QRgb Magenta = 0xffff00ff;
}

void TestTranslucency::pixels_data() {
    QTest::addColumn<QRgb>("face");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<QRgb>("shown"); // premultiplied

    QTest::newRow("key at design opacity") << Magenta << 175 << QRgb(0);
    QTest::newRow("key when opaque") << Magenta << 255 << QRgb(0);
    // 175 is 0xaf, and premultiplied white holds the alpha in each channel: 255 * 175 / 255 = 175.
    QTest::newRow("white at 175") << QRgb(0xffffffff) << 175 << QRgb(0xafafafaf);
    QTest::newRow("black at 175") << QRgb(0xff000000) << 175 << QRgb(0xaf000000);
    // 0x38 is 56, and 56 * 175 / 255 = 38.4, which rounds to 38, or 0x26.
    QTest::newRow("panel grey at 175") << QRgb(0xff383838) << 175 << QRgb(0xaf262626);
    QTest::newRow("opaque unchanged") << QRgb(0xff123456) << 255 << QRgb(0xff123456);
    QTest::newRow("invisible") << QRgb(0xff123456) << 0 << QRgb(0);
    QTest::newRow("near magenta is not the key") << QRgb(0xfffe00ff) << 255 << QRgb(0xfffe00ff);
    QTest::newRow("out of range clamps") << QRgb(0xff808080) << 300 << QRgb(0xff808080);
}

void TestTranslucency::pixels() {
    QFETCH(QRgb, face);
    QFETCH(int, opacity);
    QFETCH(QRgb, shown);
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage image(3, 2, format);
        image.fill(face);
        const QImage out = keyedTranslucent(image, Magenta, opacity);
        QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        // The last pixel of the last row, so a loop that stops short in either direction fails.
        QCOMPARE(reinterpret_cast<const QRgb *>(out.constScanLine(1))[2], shown);
    }
}

void TestTranslucency::keepsSize() {
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Magenta);
    image.setPixel(3, 2, 0xffffffff);
    const QImage out = keyedTranslucent(image, Magenta, 175);
    QCOMPARE(out.size(), QSize(7, 5));
    // pixel() hands back the stored premultiplied value for this format.
    QCOMPARE(out.pixel(3, 2), QRgb(0xafafafaf));
    QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
}

QTEST_APPLESS_MAIN(TestTranslucency)
#include "tst_translucency.moc"
