// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include "formfixture.h"

namespace {

// Drags the window by its skin with synthetic mouse events and checks where it ends on a desktop
// of two monitors. Each row lists the window positions the pointer asks for; drag turns them into
// pointer positions and sendMouse delivers them one at a time, as one press, the moves and a
// release.
void sendMouse(QWidget *target, QEvent::Type type, QPoint global) {
    // As in real events, a move names no button but reports the left one held, and a release names
    // the button but no longer holds it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The local position is worked out anew for each event, since the window has moved under the
    // pointer.
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    settle();
}

} // namespace

// Dragging the face by its skin with snapping on, across two monitors side by
// side: left (0, 0, 800 x 600) and right (800, 0, 1024 x 768).
class TestSnapDrag : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void drag_data();
    void drag();
};

// The numbers in the rows hold only for these two screens; if this fails, Qt Test runs none of the
// rows.
void TestSnapDrag::initTestCase() {
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(0)->availableGeometry(), QRect(0, 0, 800, 600));
    QCOMPARE(screens.at(1)->availableGeometry(), QRect(800, 0, 1024, 768));
}

void TestSnapDrag::drag_data() {
    QTest::addColumn<bool>("snap");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<QPoint>>("proposed"); // window positions the pointer asks for
    QTest::addColumn<QPoint>("end");

    QTest::newRow("6 px from the left edge")
        << true << QPoint(100, 100) << QList<QPoint>{{6, 100}} << QPoint(0, 100);
    // Ten pixels is too far to snap, while six in the row above is near enough.
    QTest::newRow("10 px from the left edge")
        << true << QPoint(100, 100) << QList<QPoint>{{10, 100}} << QPoint(10, 100);
    QTest::newRow("snapping off") << false << QPoint(100, 100) << QList<QPoint>{{6, 100}}
                                  << QPoint(6, 100);
    // The window is 117 high: 474 + 117 = 591 is 9 short of 600, so it snaps to 600 - 117 = 483.
    QTest::newRow("9 px above the bottom")
        << true << QPoint(100, 100) << QList<QPoint>{{100, 474}} << QPoint(100, 483);
    // 645 + 117 = 762 is 6 short of this monitor's 768, giving 768 - 117 = 651.
    QTest::newRow("on the right monitor, near its bottom")
        << true << QPoint(900, 100) << QList<QPoint>{{900, 645}} << QPoint(900, 651);
    // Each step takes the work area of the monitor the window lies on then.
    QTest::newRow("onto the right monitor, near its bottom")
        << true << QPoint(600, 100) << QList<QPoint>{{760, 100}, {760, 645}} << QPoint(760, 651);
    // At 760 the window has 75 of its 115 pixels on the right monitor, so 795 then snaps to that
    // one's left edge at 800.
    QTest::newRow("onto the right monitor, near its left edge")
        << true << QPoint(600, 100) << QList<QPoint>{{760, 100}, {795, 100}} << QPoint(800, 100);
}

void TestSnapDrag::drag() {
    QFETCH(bool, snap);
    QFETCH(QPoint, start);
    QFETCH(QList<QPoint>, proposed);
    QFETCH(QPoint, end);

    FormFixture f;
    f.showQuiet();
    if (snap)
        named<QAction>(f.form, "N10")->trigger();
    QCOMPARE(f.form.screenSnap(), snap);
    f.form.move(start);
    settle();
    QCOMPARE(f.form.pos(), start);

    QWidget *skin = named<TImage>(f.form, "Image1");
    const QPoint grip = skin->mapToGlobal(QPoint(50, 60));
    sendMouse(skin, QEvent::MouseButtonPress, grip);
    QPoint pointer = grip;
    for (const QPoint &position : proposed) {
        // Measured from the start and not from the window's present place, so an earlier snap does
        // not shift later steps. Asking for x = 6 from 100 puts the pointer 94 left of the grip.
        pointer = grip + (position - start);
        sendMouse(skin, QEvent::MouseMove, pointer);
    }
    // Compared before the release: the snap must happen during the move.
    QCOMPARE(f.form.pos(), end);
    sendMouse(skin, QEvent::MouseButtonRelease, pointer);
}

QTEST_MAIN(TestSnapDrag)
#include "tst_snapdrag.moc"
