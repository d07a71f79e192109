// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "formfixture.h"
#include "readout/datetexts.h"

namespace {

// A missing interface yields a marker text instead of a null dereference, so the caller's
// comparison fails with a readable message.
QString accessibleText(QObject *object, QAccessible::Text which) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

QString accessibleName(QObject *object) {
    return accessibleText(object, QAccessible::Name);
}

// Counts the resizes and repaints a widget receives.
class EventCounter : public QObject {
public:
    int resizes = 0;
    int paints = 0;

protected:
    // Returning false lets the watched widget handle the event as usual, so counting does not
    // alter its layout or painting.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            ++resizes;
        else if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Checks the form's face as built and as shown. Each test, and each data row, builds its own
// FormFixture, so no caption, view or settings file carries over. Tests of the initial state read
// the form unshown; those that depend on label sizes or the mask call showQuiet() first.
class TestFace : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: elements_data() fills the table, then elements() runs once
    // per row. A renamed slot needs its _data partner renamed too.
    void elements_data();
    void elements();
    void window();
    void stackingOrder();
    void topmostAt_data();
    void topmostAt();
    void mask_data();
    void mask();
    void maskFollowsLabelGlyphs_data();
    void maskFollowsLabelGlyphs();
    void setCaption_data();
    void setCaption();
};

// The row's tag doubles as the element's name for the lookup, so a tag must match an entry of
// faceElementNames. A picture row leaves text, pixelSize and bold at values that are not compared.
void TestFace::elements_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size"); // pictures only: labels size to their text
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text"); // "@day" etc.: today's date texts
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    const QSize small(10, 12);
    QTest::newRow("Image1") << QPoint(1, -2) << QSize(113, 129) << true << ""
                            << "" << 0 << false;
    QTest::newRow("Label1") << QPoint(32, 22) << QSize() << true << "@day"
                            << "" << 40 << true;
    QTest::newRow("Label2") << QPoint(33, 86) << QSize() << true << "@weekday"
                            << "" << 11 << true;
    QTest::newRow("Label3") << QPoint(70, 97) << QSize() << true << "@year"
                            << "" << 11 << true;
    QTest::newRow("Label4") << QPoint(12, 97) << QSize() << true << "@month"
                            << "" << 11 << true;
    QTest::newRow("Label5") << QPoint(20, 4) << QSize() << true << "Сьогодні:"
                            << "" << 11 << true;
    QTest::newRow("Image2") << QPoint(90, 4) << QSize(13, 12) << true << ""
                            << "Закрити" << 0 << false;
    QTest::newRow("Image4") << QPoint(80, 6) << small << true << ""
                            << "Інформація про програму (Закрито)" << 0 << false;
    QTest::newRow("Label6") << QPoint(18, 22) << QSize() << false << "Зорелік 1.1"
                            << "" << 11 << false;
    QTest::newRow("Label7") << QPoint(16, 39) << QSize() << false << " ВШ \"Гомирь\" "
                            << "" << 11 << false;
    QTest::newRow("Label8") << QPoint(18, 68) << QSize() << false << TForm1::ContactAddress << ""
                            << 9 << false;
    QTest::newRow("Label9") << QPoint(16, 67) << QSize() << true << "Час:"
                            << "" << 12 << false;
    QTest::newRow("Image3") << QPoint(8, 5) << small << true << ""
                            << "Відображати поверх вікон (Ввімкнено)" << 0 << false;
    QTest::newRow("Image5") << QPoint(80, 5) << small << false << ""
                            << "Інформація про програму (Відкрито)" << 0 << false;
    // Shares its place with Image3, and both count as visible: stacking alone decides which one is
    // seen, which topmostAt() checks.
    QTest::newRow("Image6") << QPoint(8, 5) << small << true << ""
                            << "Відображати поверх вікон (Вимкнено)" << 0 << false;
}

// The face right after construction, before the event loop ran a timer.
void TestFace::elements() {
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    // The date is read before and after the form is built. If midnight falls in between, the form
    // may hold yesterday's texts while the expected ones are today's, so the row is skipped rather
    // than failed.
    const QDate before = QDate::currentDate();
    FormFixture f;
    const DateTexts today = dateTexts(QDate::currentDate());
    if (QDate::currentDate() != before)
        QSKIP("the date changed while the form was built");

    QWidget *element = faceElement(f.form, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(element);
    QCOMPARE(element->pos(), pos);
    // A default QSize() is -1 by -1 and therefore invalid, which is how label rows opt out of the
    // size check.
    if (size.isValid())
        QCOMPARE(element->size(), size);
    // The form is not shown here, so isVisible() would be false for every element; isHidden()
    // tells only whether the element itself is hidden.
    QCOMPARE(!element->isHidden(), visible);
    QCOMPARE(element->toolTip(), hint);

    // Only the "@" markers are replaced by today's texts; any other text is compared as the row
    // gives it.
    if (auto *label = qobject_cast<TLabel *>(element)) {
        if (text == u"@day")
            text = today.day;
        else if (text == u"@weekday")
            text = today.weekday;
        else if (text == u"@year")
            text = today.year;
        else if (text == u"@month")
            text = today.month;
        QCOMPARE(label->caption(), text);
        QCOMPARE(accessibleName(label), text);
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(label->font().bold(), bold);
    } else if (!hint.isEmpty()) {
        // A picture has no caption, so its hint must serve as both accessible name and
        // description. Image1 has no hint and skips this.
        QCOMPARE(accessibleName(element), hint);
        QCOMPARE(accessibleText(element, QAccessible::Description), hint);
    }
}

void TestFace::window() {
    FormFixture f;
    const TForm1 &form = f.form;
    QVERIFY(form.isWindow());
    QCOMPARE(form.geometry(), QRect(524, 428, 115, 117));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // This also requires the native window to exist before the form is shown, as the helper
    // compares the flags of windowHandle().
    checkStayOnTop(form, true);
    // Window opacity is a fraction from 0 to 1: 175 of 255 is about 0.686. Scaling back and
    // rounding keeps a small floating-point error from failing the comparison.
    QCOMPARE(qRound(form.windowOpacity() * 255), 175);
    QCOMPARE(form.opacity(), 175);
    QCOMPARE(form.windowTitle(), QStringLiteral("Тимрук ВШ \"Гомирь\" Кверцин"));
    QCOMPARE(accessibleName(&f.form), form.windowTitle());
    QVERIFY(TForm1::ContactAddress.contains(u'@'));
    QCOMPARE(form.label1Tag(), 0);
    QVERIFY(!form.screenSnap());
}

void TestFace::stackingOrder() {
    FormFixture f;
    QStringList order;
    // Qt keeps child widgets in stacking order within children(), the topmost last, so the list
    // can be compared directly. Child windows are left out, and an unlisted child widget shows up
    // as "<other>" and fails the test.
    for (QObject *child : f.form.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow())
            order << faceElementName(f.form, widget);
    }
    QCOMPARE(order, faceElementNames);
}

void TestFace::topmostAt_data() {
    QTest::addColumn<bool>("about");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("topmost");
    QTest::addColumn<QString>("beneath"); // another visible element at the point

    // The point lies in the 10 by 12 area at (8, 5) that Image3 and Image6 share, so it covers x 8
    // to 17 and y 5 to 16.
    QTest::newRow("check mark") << false << QPoint(12, 8) << "Image6"
                                << "Image3";
    QTest::newRow("question mark") << false << QPoint(84, 10) << "Image4"
                                   << "";
    QTest::newRow("question mark, about") << true << QPoint(84, 10) << "Image5"
                                          << "";
    QTest::newRow("cross") << false << QPoint(96, 9) << "Image2"
                           << "";
    QTest::newRow("day number") << false << QPoint(40, 45) << "Label1"
                                << "";
    // Same point as the row before, in the other view: the pair shows that switching views changes
    // which label is on top. The time and contact rows do likewise at (20, 72).
    QTest::newRow("maker, about") << true << QPoint(40, 45) << "Label7"
                                  << "";
    QTest::newRow("time") << false << QPoint(20, 72) << "Label9"
                          << "";
    QTest::newRow("contact, about") << true << QPoint(20, 72) << "Label8"
                                    << "";
    QTest::newRow("skin") << false << QPoint(57, 80) << "Image1"
                          << "";
}

void TestFace::topmostAt() {
    QFETCH(bool, about);
    QFETCH(QPoint, point);
    QFETCH(QString, topmost);
    QFETCH(QString, beneath);

    FormFixture f;
    f.showQuiet(); // labels take their size once their fonts are loaded
    if (about)
        f.form.ShowAboutView();
    // childAt() takes form coordinates and passes over hidden children, so an element of the other
    // view cannot be the answer.
    QCOMPARE(faceElementName(f.form, f.form.childAt(point)), topmost);
    if (!beneath.isEmpty()) {
        QWidget *under = faceElement(f.form, beneath);
        // Without this, the topmost result would say nothing about stacking: the element beneath
        // might simply be hidden or elsewhere.
        QVERIFY(!under->isHidden());
        QVERIFY(under->geometry().contains(point));
    }
}

// The edge rows come in pairs one pixel apart: at y 60, x 4 is outside and 5 inside, 104 inside
// and 105 outside. A mask shifted or grown by one column fails at least one of them.
void TestFace::mask_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");

    QTest::newRow("surround at a corner") << QPoint(1, 1) << false;
    QTest::newRow("left column") << QPoint(0, 60) << false;
    QTest::newRow("right column") << QPoint(114, 60) << false;
    QTest::newRow("left of the panel") << QPoint(4, 60) << false;
    QTest::newRow("right of the panel") << QPoint(105, 60) << false;
    QTest::newRow("below the panel") << QPoint(57, 116) << false;
    QTest::newRow("panel body") << QPoint(57, 60) << true;
    QTest::newRow("panel left edge") << QPoint(5, 60) << true;
    QTest::newRow("panel right edge") << QPoint(104, 60) << true;
    QTest::newRow("header") << QPoint(57, 10) << true;
}

void TestFace::mask() {
    QFETCH(QPoint, point);
    QFETCH(bool, inside);

    FormFixture f;
    f.showQuiet();
    QCOMPARE(f.form.mask().contains(point), inside);
}

void TestFace::maskFollowsLabelGlyphs_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("reaches");

    const QString wide = QStringLiteral("Час: ШШШШШШШШШШШШ");
    QTest::newRow("long time text") << wide << false << true;
    // The same text must not widen the mask in the about view, where the time is not on show.
    QTest::newRow("long time text, about view") << wide << true << false;
    QTest::newRow("short time text") << QStringLiteral("Час: 9:05:07") << false << false;
}

// Glyphs that leave the panel must stay visible, and nothing else may.
void TestFace::maskFollowsLabelGlyphs() {
    QFETCH(QString, text);
    QFETCH(bool, about);
    QFETCH(bool, reaches);

    FormFixture f;
    f.showQuiet();
    TLabel *label = named<TLabel>(f.form, "Label9");
    // The ten columns from x 105, the first past the panel, to 114, the form's last, limited to
    // the label's rows. It must start empty, or a later overlap could not be put down to the
    // glyphs.
    const QRect beyondPanel(105, label->y(), 10, label->height());
    QVERIFY((f.form.mask() & beyondPanel).isEmpty());

    // The mask first grows for a wide text and is settled, so the short row proves that it shrinks
    // again and not merely that it never grew.
    label->setCaption(QStringLiteral("Час: ШШШШШШШШШШШШ"));
    settle();
    label->setCaption(text);
    if (about)
        f.form.ShowAboutView();
    settle();
    QCOMPARE(!(f.form.mask() & beyondPanel).isEmpty(), reaches);
}

void TestFace::setCaption_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("sameText");

    QTest::newRow("year, same text") << "Label3" << true;
    QTest::newRow("heading, same text") << "Label5" << true;
    QTest::newRow("weekday, longer text") << "Label2" << false;
    QTest::newRow("time, longer text") << "Label9" << false;
}

void TestFace::setCaption() {
    QFETCH(QString, label);
    QFETCH(bool, sameText);

    FormFixture f;
    f.showQuiet();
    // The cast is unchecked, so rows may name labels only, not pictures.
    auto *element = static_cast<TLabel *>(faceElement(f.form, label));
    const QRect before = element->geometry();
    const QString text = sameText ? element->caption() : element->caption() + QStringLiteral("ШШШ");
    EventCounter counter;
    // Installed after showQuiet(), so events from showing the form are not counted. The counter is
    // declared after the fixture and goes first; Qt then drops the filter by itself.
    element->installEventFilter(&counter);

    element->setCaption(text);
    // Checked at once: a repaint of the face refreshes the date labels.
    QCOMPARE(element->caption(), text);
    QCOMPARE(element->pos(), before.topLeft());
    QCOMPARE(element->height(), before.height());
    if (sameText) {
        QCOMPARE(element->width(), before.width());
        // Paint events are queued, so a needless repaint would only be counted once the queue has
        // run. Settling is harmless here because the caption is unchanged.
        settle();
        QCOMPARE(counter.resizes, 0);
        QCOMPARE(counter.paints, 0);
    } else {
        QVERIFY(element->width() > before.width());
        // The label must be wide enough for the whole new text, not just wider than before, or its
        // end would be cut off.
        QVERIFY(element->width() >= element->fontMetrics().horizontalAdvance(text));
        // Read without settling: a shown widget gets its resize event during the resize itself.
        QVERIFY(counter.resizes > 0);
    }
}

// Widgets need an application object, which this macro creates before running the tests.
QTEST_MAIN(TestFace)
#include "tst_face.moc"
