// SPDX-License-Identifier: MIT
#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "assets/pictures.h"
#include "formfixture.h"
#include "readout/timetext.h"
#include "widget/faceelements.h"

// How the face paints, run under the font settings and at the scale the
// environment gives (see CMakeLists.txt): whatever painted them, the
// window's pixels are those of a fresh paint of the whole face.
class TestFacePaint : public QObject {
    Q_OBJECT
private slots:
    void ticksPaintAsAFreshPaint_data();
    void ticksPaintAsAFreshPaint();
    void clockTextsAsShaped_data();
    void clockTextsAsShaped();
    void picturesAreTheirDrawings();
    void shapeIsTheFace_data();
    void shapeIsTheFace();
};

Q_DECLARE_METATYPE(TimeSettings)

namespace {

const QRgb Magenta = qRgb(255, 0, 255);

// What the window shows, in device pixels: its backing store's image.
QImage shown(TForm1 &form) {
    const auto *image = dynamic_cast<const QImage *>(form.backingStore()->paintDevice());
    if (!image)
        qFatal("the backing store is no image");
    QImage pixels = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

// On an X server, what the server shows within the window's shape must be
// what the backing store holds, in device pixels.
bool serverShows(TForm1 &form, const QImage &pixels) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    QImage seen = form.screen()
                      ->grabWindow(form.winId(), 0, 0, form.width(), form.height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
    seen.setDevicePixelRatio(1);
    const QImage expected = pixels.convertToFormat(QImage::Format_RGB32);
    if (seen.size() != expected.size()) {
        qWarning() << "the server's picture is" << seen.size() << "against" << expected.size();
        return false;
    }
    for (const QRect &r : form.shape())
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (seen.pixel(x, y) != expected.pixel(x, y)) {
                    qWarning() << "the server shows" << Qt::hex << seen.pixel(x, y) << "at"
                               << Qt::dec << x << y << "against" << Qt::hex << expected.pixel(x, y);
                    return false;
                }
    return true;
}

QImage freshPaint(TForm1 &form) {
    form.repaint();
    return shown(form);
}

// The pixel where two images differ first, for the failure message.
QByteArray firstDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QByteArray::number(x) + ',' + QByteArray::number(y) + ": " +
                       QByteArray::number(a.pixel(x, y), 16) + " against " +
                       QByteArray::number(b.pixel(x, y), 16);
    return {};
}

QStringList seconds(QTime from, int count) {
    const TimeSettings settings = timeSettingsFrom(QLocale::system());
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(timeLabelText(from.addSecs(i), settings));
    return texts;
}

} // namespace

void TestFacePaint::ticksPaintAsAFreshPaint_data() {
    QTest::addColumn<Surround>("surround");
    QTest::addColumn<QStringList>("texts");

    const QStringList jumps = {
        QStringLiteral("Час: 88:88:88"),    QStringLiteral("Час: 11:11:11"),
        QStringLiteral("Час: 1:2:3"),       QStringLiteral("Час: 00:00:00"),
        QStringLiteral("Час: 11:59:59 PM"), QStringLiteral("Час: 12:00:00 AM"),
        QStringLiteral("Час: 9:59:59"),     QStringLiteral("Час: 10:00:00"),
        QStringLiteral("Час: 17:47:41"),    QStringLiteral("Час: 17:47:47"),
    };
    for (const auto &[surround, name] :
         {std::pair{Surround::Shaped, "shaped"}, std::pair{Surround::AlphaChannel, "alpha"}}) {
        // Every digit in every place, and the hour's width changing.
        QTest::addRow("%s, a minute and more", name) << surround << seconds(QTime(9, 58, 50), 75);
        QTest::addRow("%s, jumps", name) << surround << jumps;
    }
}

// The clock's tick repaints only what its new text changes; the pixels
// must be those a fresh paint of the whole face gives for that text.
void TestFacePaint::ticksPaintAsAFreshPaint() {
    QFETCH(Surround, surround);
    QFETCH(QStringList, texts);

    FormFixture f(surround);
    // Wholly on the screen at any scale: the server keeps no pixels of a
    // window's parts beyond the screen.
    f.form.move(20, 20);
    f.showQuiet();
    for (const QString &text : texts) {
        f.form.showTime(text);
        const QImage ticked = shown(f.form);
        if (surround == Surround::Shaped)
            QVERIFY(serverShows(f.form, ticked));
        const QImage fresh = freshPaint(f.form);
        QVERIFY2(ticked == fresh, qPrintable(text + u' ' + firstDifference(ticked, fresh)));
    }
    // The window's own device pixels, at the scale's rounding.
    QCOMPARE(shown(f.form).size(), QSize(qRound(115 * f.form.devicePixelRatio()),
                                         qRound(117 * f.form.devicePixelRatio())));
}

void TestFacePaint::clockTextsAsShaped_data() {
    QTest::addColumn<TimeSettings>("settings");
    QTest::newRow("24 hours") << TimeSettings{true, u':', false, {}, {}, false};
    QTest::newRow("12 hours") << TimeSettings{false, u':', true, "AM", "PM", false};
    QTest::newRow("12 hours, designator first")
        << TimeSettings{false, u'.', true, "오전", "오후", true};
}

// Whatever shortcut the clock's label takes from one second to the next,
// its glyphs are those of its text shaped afresh, at every second of a day.
// A label of the clock's font on its own: on the form each change would
// also be told to assistive technology.
void TestFacePaint::clockTextsAsShaped() {
    QFETCH(TimeSettings, settings);
    FormFixture f(Surround::Shaped);
    const TLabel *shown = f.form.findChild<TLabel *>(QStringLiteral("Label9"));
    QVERIFY(shown);
    TLabel clock(nullptr, {}, shown->caption(), shown->font(), Qt::white);
    clock.prepare();
    QTextLayout shaped;
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    shaped.setTextOption(option);
    shaped.setFont(QFont(clock.font(), &clock));
    for (int second = 0; second < 24 * 60 * 60; ++second) {
        const QString text = timeLabelText(QTime(0, 0).addSecs(second), settings);
        clock.changeCaption(text);
        shaped.setText(text);
        shaped.beginLayout();
        QTextLine line = shaped.createLine();
        line.setLineWidth(QWIDGETSIZE_MAX);
        shaped.endLayout();
        const QList<QGlyphRun> expected = shaped.glyphRuns();
        const QList<QGlyphRun> &runs = clock.glyphRuns();
        QCOMPARE(runs.size(), expected.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const QGlyphRun &run = runs[i];
            const QGlyphRun &want = expected[i];
            if (run.glyphIndexes() != want.glyphIndexes() || run.positions() != want.positions() ||
                run.rawFont() != want.rawFont() || run.boundingRect() != want.boundingRect())
                QFAIL(qPrintable(text));
        }
        QCOMPARE(clock.sizeHint().width(), qCeil(line.naturalTextWidth()));
    }
}

// The skin and the indicators land on whole device pixels as drawn for the
// scale; where no drawing is made for the scale one is resized without
// blending. Either way the panel's edge never mixes with the magenta key.
void TestFacePaint::picturesAreTheirDrawings() {
    FormFixture f(Surround::Shaped);
    f.showQuiet();
    const qreal dpr = f.form.devicePixelRatio();
    const QImage face = shown(f.form).convertToFormat(QImage::Format_RGB32);

    const auto expectAt = [&](QPoint logical, const zorelik::assets::Drawings &drawings,
                              const QRect &within) {
        const zorelik::assets::Picture *exact = nullptr;
        for (const auto &[scale, picture] :
             {std::pair{1.0, &drawings.x1}, {1.5, &drawings.x1_5}, {2.0, &drawings.x2}})
            if (qFuzzyCompare(scale, dpr))
                exact = picture;
        if (!exact)
            return;
        const QImage drawing = exact->image().convertToFormat(QImage::Format_RGB32);
        const QPoint at(qRound(logical.x() * dpr), qRound(logical.y() * dpr));
        const QRect area = within & face.rect() & QRect(at, drawing.size());
        QCOMPARE(face.copy(area), drawing.copy(area.translated(-at)));
    };
    // The skin's right end (the cross, no text) and the check mark.
    expectAt({1, -2}, zorelik::assets::skin,
             QRect(QPoint(qRound(86 * dpr), 0), QPoint(face.width() - 1, qRound(20 * dpr))));
    expectAt({8, 5}, zorelik::assets::check,
             QRect(qRound(8 * dpr), qRound(5 * dpr), qRound(10 * dpr), qRound(12 * dpr)));

    // Along the panel's edge, every pixel next to magenta is the panel's own.
    const QSet<QRgb> panel = {qRgb(63, 63, 63), qRgb(61, 61, 61), qRgb(56, 56, 56),
                              qRgb(204, 204, 204), qRgb(130, 130, 130)};
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QRgb pixel = face.pixel(x, y);
            if (pixel == Magenta)
                continue;
            const bool edge = (x > 0 && face.pixel(x - 1, y) == Magenta) ||
                              (x + 1 < face.width() && face.pixel(x + 1, y) == Magenta) ||
                              (y > 0 && face.pixel(x, y - 1) == Magenta) ||
                              (y + 1 < face.height() && face.pixel(x, y + 1) == Magenta);
            if (edge)
                QVERIFY2(panel.contains(pixel),
                         qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
}

void TestFacePaint::shapeIsTheFace_data() {
    QTest::addColumn<bool>("about");
    QTest::newRow("calendar") << false;
    QTest::newRow("about") << true;
}

// The shape is in device pixels: exactly the pixels that are not magenta,
// at every scale.
void TestFacePaint::shapeIsTheFace() {
    QFETCH(bool, about);
    FormFixture f(Surround::Shaped);
    f.showQuiet();
    if (about) {
        f.form.ShowAboutView();
        settle();
    }
    const QImage face = freshPaint(f.form).convertToFormat(QImage::Format_RGB32);
    QRegion visible;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (face.pixel(x, y) != Magenta)
                visible += QRect(x, y, 1, 1);
    QCOMPARE(f.form.shape(), visible);
}

QTEST_MAIN(TestFacePaint)
#include "tst_facepaint.moc"
