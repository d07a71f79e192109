// SPDX-License-Identifier: MIT
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "widget/faceelements.h"

// TLabel lays its text out once per change and the window draws that
// layout; it must still look and measure exactly like a plain label.
class TestLabel : public QObject {
    Q_OBJECT
private slots:
    void matchesPlainLabel_data();
    void matchesPlainLabel();
    void followsTextChanges();
};

namespace {

QImage render(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

QImage render(const TLabel &label) {
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    label.draw(painter);
    return image;
}

bool hasInk(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour) {
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setText(text);
    label->adjustSize();
    return label;
}

} // namespace

void TestLabel::matchesPlainLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    QTest::newRow("day") << "16" << 40 << true;
    QTest::newRow("weekday") << "Середа" << 11 << true;
    QTest::newRow("time 24 h") << "Час: 09:05:07" << 12 << false;
    QTest::newRow("time 12 h") << "Час: 9:05:07 PM" << 12 << false;
    QTest::newRow("blanks at both ends") << " ВШ \"Гомирь\" " << 11 << false;
    QTest::newRow("mail address") << "zorelik@example.org" << 9 << false;
    QTest::newRow("empty") << "" << 11 << true;
    // The vertical centring falls on different fractions of a pixel per size.
    for (int size = 8; size <= 44; size += 3)
        for (bool bold : {false, true})
            QTest::addRow("time at %d px%s", size, bold ? " bold" : "")
                << "Час: 12:34:56" << size << bold;
}

void TestLabel::matchesPlainLabel() {
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    const QFont font = faceFont(pixelSize, bold);
    const QColor colour(255, 255, 255);
    QScopedPointer<QLabel> expected(plainLabel(text, font, colour));
    TLabel label(nullptr, {0, 0}, text, font, colour);
    label.prepare();

    // An empty label has no width at all: nothing to click or draw.
    QCOMPARE(label.size(), text.isEmpty() ? QSize(0, label.height()) : expected->size());
    const QImage image = render(label);
    if (!text.isEmpty())
        QCOMPARE(image, render(*expected));
    if (!text.isEmpty())
        QVERIFY(hasInk(image));
}

void TestLabel::followsTextChanges() {
    const QFont font = faceFont(12, false);
    const QColor colour(255, 255, 255);
    TLabel label(nullptr, {3, 4}, QStringLiteral("Час:"), font, colour);
    // A change before the font is loaded is what it then lays out.
    label.setCaption(QStringLiteral("Час: 00:00:00"));
    label.prepare();
    QCOMPARE(render(label), render(*QScopedPointer<QLabel>(
                                plainLabel(QStringLiteral("Час: 00:00:00"), font, colour))));
    // Digit-only changes (the clock's seconds) take the shortcut that
    // reuses the glyphs' places; the others are laid out afresh.
    for (const QString &text : {QStringLiteral("Час: 23:59:59"), QStringLiteral("Час: 23:59:58"),
                                QStringLiteral("Час: 11:11:11"), QStringLiteral("Час: 10:47:00"),
                                QStringLiteral("Час: 0:00:00 AM"),
                                QStringLiteral("Час: 1:11:10 AM"), QStringLiteral("Ч")}) {
        label.setCaption(text);
        QScopedPointer<QLabel> expected(plainLabel(text, font, colour));
        QCOMPARE(label.pos(), QPoint(3, 4));
        QCOMPARE(label.size(), expected->size());
        QCOMPARE(render(label), render(*expected));
    }
}

QTEST_MAIN(TestLabel)
#include "tst_label.moc"
