// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include "formfixture.h"

namespace {

// Stands in for the desktop's mail program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // In order of arrival, and kept until someone clears it: clicks() does so before each row.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it must stay a slot
    // that takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

// Reads the native window's flags, so the form must have been shown first: windowHandle() is null
// until a native window exists.
bool windowStaysOnTopFlag(const TForm1 &form) {
    return form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// The elements whose visibility the views and toggles switch.
const QStringList switchedElements = {
    QStringLiteral("Label1"), QStringLiteral("Label6"), QStringLiteral("Label7"),
    QStringLiteral("Label8"), QStringLiteral("Label9"), QStringLiteral("Image3"),
    QStringLiteral("Image4"), QStringLiteral("Image5"), QStringLiteral("Image6"),
};

// The check mark and the question mark are clicked where the user sees
// them: whichever element lies on top there receives the click.
QWidget *clickTarget(const TForm1 &form, const QString &step) {
    // childAt() passes over hidden children, so the same point gives different elements as the
    // steps go on: at first Image6, and once that is hidden Image3 below it.
    if (step == u"check")
        return form.childAt(12, 8);
    // Image4 lies here in the calendar view and Image5 in the about view, so two of these steps go
    // there and back.
    if (step == u"question")
        return form.childAt(84, 10);
    return faceElement(form, step);
}

} // namespace

// Puts the form through mouse input and compares what it shows with the expected state. clicks()
// sends events to single elements, windowInput() sends them to the native window, and the last two
// tests cover a right click and a drag, which must not act as left clicks.
class TestViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clicks_data();
    void clicks();
    void windowInput_data();
    void windowInput();
    void rightClickOnCrossKeepsWindow();
    void dragFromDayNumberIsNoClick();

private:
    // QDesktopServices keeps a bare pointer to this, so it is registered in initTestCase() and
    // unregistered in cleanupTestCase(), while it still lives.
    UrlRecorder m_mail;
};

void TestViews::initTestCase() {
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_mail, "open");
}

void TestViews::cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

// The visible column is exhaustive: an element of switchedElements that a row leaves out must be
// hidden. Each row starts from a new form, so its steps are the whole history.
void TestViews::clicks_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("visible"); // of switchedElements
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<bool>("mail");

    const QString today = QStringLiteral("Сьогодні:");
    const QString about = QStringLiteral("Про прогр..");
    const QStringList calendar = {"Label1", "Label9"};
    const QStringList aboutTexts = {"Label6", "Label7", "Label8"};

    // The starting state the other rows build on: on top, with both the yellow check Image3 and
    // the hotspot Image6 shown.
    QTest::newRow("nothing") << QStringList{}
                             << calendar + QStringList{"Image3", "Image4", "Image6"} << today << 0
                             << true << false;
    // The first click lands on the empty hotspot lying over the yellow check.
    QTest::newRow("check once") << QStringList{"check"}
                                << calendar + QStringList{"Image3", "Image4"} << today << 0 << true
                                << false;
    // Click one hides Image6; click two then hits Image3, which disappears, brings Image6 back and
    // takes the window off the top.
    QTest::newRow("check twice") << QStringList{"check", "check"}
                                 << calendar + QStringList{"Image4", "Image6"} << today << 0
                                 << false << false;
    QTest::newRow("check three times")
        << QStringList{"check", "check", "check"} << calendar + QStringList{"Image3", "Image4"}
        << today << 0 << true << false;
    // The day number switches at its first click, because no hotspot is in its way, and sets the
    // tag to 1.
    QTest::newRow("day number once")
        << QStringList{"Label1"} << calendar + QStringList{"Image4", "Image6"} << today << 1
        << false << false;
    // On top again, but not quite the starting state: Image6 stays hidden.
    QTest::newRow("day number twice")
        << QStringList{"Label1", "Label1"} << calendar + QStringList{"Image3", "Image4"} << today
        << 0 << true << false;
    // The tag remembers the day number's last switch, not the window's style.
    QTest::newRow("day number, check, day number")
        << QStringList{"Label1", "check", "Label1"} << calendar + QStringList{"Image3", "Image4"}
        << today << 0 << true << false;
    QTest::newRow("info") << QStringList{"question"}
                          << aboutTexts + QStringList{"Image3", "Image5", "Image6"} << about << 0
                          << true << false;
    QTest::newRow("info, yellow question mark")
        << QStringList{"question", "question"}
        << calendar + QStringList{"Image3", "Image4", "Image6"} << today << 0 << true << false;
    // The heading brings back the calendar texts but leaves the yellow question mark Image5, so
    // view and mark can disagree; the next two rows show what puts Image4 back.
    QTest::newRow("info, heading")
        << QStringList{"Image4", "Label5"} << calendar + QStringList{"Image3", "Image5", "Image6"}
        << today << 0 << true << false;
    QTest::newRow("info, heading, yellow question mark")
        << QStringList{"Image4", "Label5", "Image5"}
        << calendar + QStringList{"Image3", "Image4", "Image6"} << today << 0 << true << false;
    QTest::newRow("info, heading, time")
        << QStringList{"Image4", "Label5", "Label9"}
        << calendar + QStringList{"Image3", "Image4", "Image6"} << today << 0 << true << false;
    QTest::newRow("time") << QStringList{"Label9"}
                          << calendar + QStringList{"Image3", "Image4", "Image6"} << today << 0
                          << true << false;
    QTest::newRow("info, name") << QStringList{"Image4", "Label6"}
                                << calendar + QStringList{"Image3", "Image4", "Image6"} << today
                                << 0 << true << false;
    QTest::newRow("info, maker") << QStringList{"Image4", "Label7"}
                                 << calendar + QStringList{"Image3", "Image4", "Image6"} << today
                                 << 0 << true << false;
    // The contact is the one about text that does not lead back to the calendar: it opens the mail
    // link and the view stays.
    QTest::newRow("info, contact")
        << QStringList{"Image4", "Label8"} << aboutTexts + QStringList{"Image3", "Image5", "Image6"}
        << about << 0 << true << true;
    QTest::newRow("info, check twice")
        << QStringList{"Image4", "check", "check"} << aboutTexts + QStringList{"Image5", "Image6"}
        << about << 0 << false << false;
}

void TestViews::clicks() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, visible);
    QFETCH(QString, heading);
    QFETCH(int, tag);
    QFETCH(bool, onTop);
    QFETCH(bool, mail);

    // The recorder is shared by the rows, so an earlier row's link would count here.
    m_mail.opened.clear();
    FormFixture f;
    f.showQuiet();
    // A failed check inside a helper returns from the helper alone, so this test has to stop by
    // itself.
    if (QTest::currentTestFailed())
        return;
    const QRect geometry = f.form.geometry();

    for (const QString &step : steps) {
        // Looked up anew at each step, since the click before may have changed what lies on top.
        QWidget *target = clickTarget(f.form, step);
        QVERIFY2(target && target != &f.form, qPrintable(step));
        // A user cannot click a hidden element, so a row that names one fails instead of passing
        // on an impossible event.
        QVERIFY2(target->isVisible(), qPrintable(step + " is not visible"));
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // Compares both ways: a listed element must be visible and an unlisted one hidden. The message
    // tells the state found, not the one wanted.
    for (const QString &name : switchedElements)
        QVERIFY2(faceElement(f.form, name)->isVisible() == visible.contains(name),
                 qPrintable(name + (visible.contains(name) ? " hidden" : " shown")));
    for (const char *name : {"Image1", "Image2", "Label2", "Label3", "Label4", "Label5"})
        QVERIFY2(faceElement(f.form, QString::fromLatin1(name))->isVisible(), name);
    QCOMPARE(named<TLabel>(f.form, "Label5")->caption(), heading);
    QCOMPARE(f.form.label1Tag(), tag);
    checkStayOnTop(f.form, onTop);
    // The face's toggles never reach the menu's check item.
    QVERIFY(named<QAction>(f.form, "N9")->isChecked());
    QVERIFY(f.form.isVisible());
    QCOMPARE(f.form.geometry(), geometry);
    // Comparing whole lists also catches a link opened twice, or one opened by a row that expects
    // none.
    QCOMPARE(m_mail.opened,
             mail ? QList<QUrl>{QUrl(QStringLiteral("mailto:") + TForm1::ContactAddress)}
                  : QList<QUrl>{});
}

// Clicks delivered to the native window, which finds the element under the
// pointer itself; a double-click's second press arrives as a double-click.
void TestViews::windowInput_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<bool>("yellowCheck");
    QTest::addColumn<bool>("checkHotspot");

    QTest::newRow("click, check mark") << false << QPoint(12, 8) << false << true << true << false;
    QTest::newRow("click, question mark")
        << false << QPoint(84, 10) << true << true << true << true;
    QTest::newRow("click, day number")
        << false << QPoint(40, 45) << false << false << false << true;
    // The second press of a double-click is no click of its own.
    QTest::newRow("double-click, check mark")
        << true << QPoint(12, 8) << false << true << true << false;
    // If the second press counted, the calendar would be back.
    QTest::newRow("double-click, question mark")
        << true << QPoint(84, 10) << true << true << true << true;
}

void TestViews::windowInput() {
    QFETCH(bool, doubleClick);
    QFETCH(QPoint, point);
    QFETCH(bool, about);
    QFETCH(bool, onTop);
    QFETCH(bool, yellowCheck);
    QFETCH(bool, checkHotspot);

    FormFixture f;
    f.showQuiet();
    QWindow *window = f.form.windowHandle();
    if (doubleClick)
        QTest::mouseDClick(window, Qt::LeftButton, {}, point);
    else
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
    settle();

    // One string for all four values, so that a failure shows the whole state, such as
    // view=calendar onTop=1 Image3=1 Image6=0.
    const auto state = [](bool inAbout, bool above, bool yellow, bool hotspot) {
        return QStringLiteral("view=%1 onTop=%2 Image3=%3 Image6=%4")
            .arg(inAbout ? "about" : "calendar")
            .arg(above)
            .arg(yellow)
            .arg(hotspot);
    };
    // isHidden() tells whether the element itself was hidden, whatever the state of its window.
    QCOMPARE(state(f.form.view() == FaceView::About, windowStaysOnTopFlag(f.form),
                   !named<TImage>(f.form, "Image3")->isHidden(),
                   !named<TImage>(f.form, "Image6")->isHidden()),
             state(about, onTop, yellowCheck, checkHotspot));
}

void TestViews::rightClickOnCrossKeepsWindow() {
    FormFixture f;
    f.showQuiet();
    QTest::mouseClick(named<TImage>(f.form, "Image2"), Qt::RightButton);
    settle();
    QVERIFY(f.form.isVisible());
    QVERIFY(!QFile::exists(f.settingsPath)); // the close sequence did not run
    QVERIFY(named<QMenu>(f.form, "PopupMenu")->isVisible());
    // An open popup takes the mouse input, so it is closed before the test ends.
    named<QMenu>(f.form, "PopupMenu")->hide();
}

// A press on the day number that moves the pointer drags the window and is
// not a click, even when the release falls inside the label again.
void TestViews::dragFromDayNumberIsNoClick() {
    FormFixture f;
    f.showQuiet();
    TLabel *label = named<TLabel>(f.form, "Label1");
    const QPoint start = f.form.pos();
    const QPoint press(2, 10);
    // One pixel past the drag distance: with a distance of 10, the press at (2, 10) moves to (13,
    // 10).
    const QPoint moved = press + QPoint(QApplication::startDragDistance() + 1, 0);
    // The case needs a release inside the label, so a label too narrow for the distance fails
    // here.
    QVERIFY(label->rect().contains(moved));

    QTest::mousePress(label, Qt::LeftButton, {}, press);
    QTest::mouseMove(label, moved);
    QTest::mouseRelease(label, Qt::LeftButton, {}, moved);
    settle();

    QCOMPARE(f.form.label1Tag(), 0);
    checkStayOnTop(f.form, true);
    QVERIFY(!named<TImage>(f.form, "Image3")->isHidden());
    QVERIFY(!named<TImage>(f.form, "Image6")->isHidden());
    // With that distance the window ends 11 pixels to the right: it follows the pointer one to
    // one.
    QCOMPARE(f.form.pos(), start + (moved - press));
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
