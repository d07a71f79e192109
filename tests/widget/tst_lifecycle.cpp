// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <optional>

#include "formfixture.h"
#include "settings/profilefile.h"

namespace {

// Runs the form through start, save, close and first paint, and checks what that leaves in the
// settings file, on the window and in the tray. The expected bytes come from settingsFile, so a
// save is compared as a whole file, with section order and line ends included. A step is a name: a
// face element of that name is clicked, otherwise the action of that name is triggered. The tests
// that close the form read the file right afterwards, so the save has to be finished by then.
QByteArray settingsFile(int top, int left, int width, int height, bool onTop, bool snap) {
    // Each arg call fills the lowest numbered marker left, so the calls must stay in the order of
    // %1 to %6. Top comes before Left, the reverse of QPoint: a window at QPoint(100, 200) is
    // settingsFile(200, 100, ...).
    return win1251(QStringLiteral("[Розміщення вікна]\r\n"
                                  "Top=%1\r\n"
                                  "Left=%2\r\n"
                                  "Width=%3\r\n"
                                  "Height=%4\r\n"
                                  "[Збереження параметрів: Відображати поверх вікон]\r\n"
                                  "OnTop=%5\r\n"
                                  "[Збереження параметрів: Захват вікна до екрану]\r\n"
                                  "Snap=%6\r\n")
                       .arg(top)
                       .arg(left)
                       .arg(width)
                       .arg(height)
                       .arg(int(onTop))
                       .arg(int(snap)));
}

// The bytes saved by a form that was neither moved nor toggled. This is built before main runs, so
// settingsFile has to work without an application object.
const QByteArray designFile = settingsFile(428, 524, 115, 117, true, false);

// What an error box showed before the test dismissed it.
struct SeenBox {
    // Goes up once per timer tick that finds a box, so 1 means a single box that closed at the
    // first click.
    int count = 0;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Returns null while no box is up, which the polling timer takes as "try again at the next tick".
QMessageBox *openMessageBox() {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        return box;
    // A visible box need not be the active modal widget, so the top-level widgets are searched as
    // well.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// Each test slot builds a form of its own, so no row sees the toggles or the position left by
// another.
class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void close_data();
    void close();
    void savedValues_data();
    void savedValues();
    void unwritableSettingsReported();
    void writeSettingsLeavesTheWindow();
    void settingsAtStart_data();
    void settingsAtStart();
    void trayAfterFirstPaint();
};

void TestLifecycle::close_data() {
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("command");

    QTest::newRow("context menu") << false << "N14";
    QTest::newRow("cross") << false << "Image2";
    QTest::newRow("tray menu") << false << "N4";
    // Closing has to save the same file and remove the icon when the window is already hidden.
    QTest::newRow("tray menu, hidden") << true << "N4";
}

void TestLifecycle::close() {
    QFETCH(bool, hidden);
    QFETCH(QString, command);

    FormFixture f;
    f.showQuiet();
    if (hidden)
        named<QAction>(f.form, "N3")->trigger();
    // Without an icon here, its absence after the close would prove nothing. Hiding the window
    // with N3 must not remove it either.
    QVERIFY(named<QSystemTrayIcon>(f.form, "TrayIcon")->isVisible());

    if (QWidget *element = faceElement(f.form, command))
        QTest::mouseClick(element, Qt::LeftButton);
    else
        f.form.findChild<QAction *>(command)->trigger();
    settle();

    QVERIFY(!f.form.isVisible());
    QVERIFY(!named<QSystemTrayIcon>(f.form, "TrayIcon")->isVisible());
    // Nothing was moved or toggled, so every way of closing writes the design values, also from
    // the hidden window.
    QCOMPARE(readFile(f.settingsPath), designFile);
}

void TestLifecycle::savedValues_data() {
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<QStringList>("steps"); // menu items or face elements
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("design") << QPoint(524, 428) << QStringList{} << designFile;
    // N9 turns OnTop from 1 to 0 and N10 turns Snap from 0 to 1; x = 100 is saved as Left and y =
    // 200 as Top.
    QTest::newRow("moved, menu check items toggled")
        << QPoint(100, 200) << QStringList{"N9", "N10"}
        << settingsFile(200, 100, 115, 117, false, true);
    // The face's toggle changes the window's style, not the menu's item.
    QTest::newRow("day number") << QPoint(524, 428) << QStringList{"Label1"} << designFile;
    // Neither click may reach the saved OnTop, which stays 1.
    QTest::newRow("check mark twice")
        << QPoint(524, 428) << QStringList{"Image6", "Image3"} << designFile;
    // A position outside the screen is saved as it stands, Left=-50; any correction is left to the
    // next start.
    QTest::newRow("moved off screen, hidden")
        << QPoint(-50, 30) << QStringList{"N3"} << settingsFile(30, -50, 115, 117, true, false);
}

void TestLifecycle::savedValues() {
    QFETCH(QPoint, moveTo);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, file);

    FormFixture f;
    f.showQuiet();
    f.form.move(moveTo);
    settle();
    // If the window did not go where it was sent, the test stops here instead of failing later on
    // a puzzling file.
    QCOMPARE(f.form.pos(), moveTo);
    for (const QString &step : steps) {
        if (QWidget *element = faceElement(f.form, step))
            QTest::mouseClick(element, Qt::LeftButton);
        else
            f.form.findChild<QAction *>(step)->trigger();
    }
    // The file is read with no event processing in between, so the trigger must not return before
    // the save is done.
    named<QAction>(f.form, "N14")->trigger();
    QCOMPARE(readFile(f.settingsPath), file);
}

void TestLifecycle::unwritableSettingsReported() {
    QTemporaryDir dir;
    // The directory "missing" is never created, so the file cannot be opened for writing.
    const QString path = dir.filePath(QStringLiteral("missing/zorelik.ini"));
    TForm1 form(QFile::encodeName(path), path);
    named<SecondTimer>(form, "Timer2")->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The icon is made only after the window is shown. Waiting for it gives the check at the end,
    // that it is gone, something to prove.
    QVERIFY(QTest::qWaitFor(
        [&] { return form.findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon")) != nullptr; }));

    SeenBox seen;
    // The timer is started just before the trigger and stopped just after it, so it can fire only
    // from an event loop that runs inside the trigger while the box is open.
    QTimer dismiss;
    dismiss.setInterval(10);
    connect(&dismiss, &QTimer::timeout, this, [&seen] {
        QMessageBox *box = openMessageBox();
        if (!box)
            return;
        // Everything is noted before the click, as the box may not outlive it.
        ++seen.count;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // A box without an Ok button is rejected so that the trigger can return; the comparison of
        // the buttons then fails the test instead of leaving it hanging.
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    dismiss.start();
    named<QAction>(form, "N14")->trigger();
    dismiss.stop();

    QCOMPARE(seen.count, 1);
    QCOMPARE(seen.text, QStringLiteral("Unable to write to ") + path + u'.');
    QCOMPARE(seen.title, QStringLiteral("Зорелік 2008"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A failed save does not stop the close: the icon goes all the same.
    QVERIFY(!named<QSystemTrayIcon>(form, "TrayIcon")->isVisible());
    QVERIFY(!QFileInfo::exists(path));
}

// The save without the close, as a session's end asks for it: the values the window holds
// now, and the window and its tray icon stay.
void TestLifecycle::writeSettingsLeavesTheWindow() {
    FormFixture f;
    f.showQuiet();
    f.form.move(QPoint(100, 200));
    settle();
    named<QAction>(f.form, "N10")->trigger();

    f.form.writeSettings(settings::SessionEndLockWait);
    // Only N10 was toggled, so OnTop keeps its 1 while Snap becomes 1.
    QCOMPARE(readFile(f.settingsPath), settingsFile(200, 100, 115, 117, true, true));
    QVERIFY(f.form.isVisible());
    QVERIFY(named<QSystemTrayIcon>(f.form, "TrayIcon")->isVisible());

    // The second save goes over an existing file and must replace its values: OnTop turns to 0,
    // the rest stays.
    named<QAction>(f.form, "N9")->trigger();
    f.form.writeSettings(settings::InteractiveLockWait);
    QCOMPARE(readFile(f.settingsPath), settingsFile(200, 100, 115, 117, false, true));
}

// Numbers may be decimal or hexadecimal with a leading $, so Top=$20 is 32. Any nonzero flag
// counts as set, as Snap=5 shows, and Left=-2000 is brought back to 0.
void TestLifecycle::settingsAtStart_data() {
    QTest::addColumn<QByteArray>("file"); // null: no file at all
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<bool>("snap");

    // QByteArray() is null, not just empty, and only null makes the test skip writing a file.
    // QRect takes Left first, so Top 428 is its second number.
    QTest::newRow("no file") << QByteArray() << QRect(524, 428, 115, 117) << true << false;
    QTest::newRow("design file") << designFile << QRect(524, 428, 115, 117) << true << false;
    // A window no one could grab comes back onto the screen; 20 pixels of it
    // are enough to grab.
    QTest::newRow("off screen, not on top, snapping")
        << win1251(u"[Розміщення вікна]\r\n"
                   u"Top=$20\r\n"
                   u"Left=-2000\r\n"
                   u"Width=115\r\n"
                   u"Height=117\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\n"
                   u"OnTop=0\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\n"
                   u"Snap=5\r\n")
        << QRect(0, 32, 115, 117) << false << true;
    // 115 - 95 and 117 - 97 both leave 20 pixels on the screen, just enough for the position to
    // stand. Keys that are absent keep their design values, and bare line feeds are read too.
    QTest::newRow("partly off screen") << win1251(u"[Розміщення вікна]\nLeft=-95\nTop=-97\n")
                                       << QRect(-95, -97, 115, 117) << true << false;
    QTest::newRow("size only") << win1251(u"[Розміщення вікна]\nWidth=200\nHeight=150\n")
                               << QRect(524, 428, 200, 150) << true << false;
    // The offscreen platform's one screen is 800 by 800.
    QTest::newRow("larger than the desktop")
        << win1251(u"[Розміщення вікна]\nWidth=32767\nHeight=$7FFFFFFF\n")
        << QRect(524, 428, 800, 800) << true << false;
    // Sizes below 1 are raised to 1, zero and negative alike.
    QTest::newRow("no size") << win1251(u"[Розміщення вікна]\nWidth=0\nHeight=-5\n")
                             << QRect(524, 428, 1, 1) << true << false;
    // A key counts only under its own section, so this Top and OnTop change nothing.
    QTest::newRow("foreign sections") << QByteArray("[Window]\r\nTop=5\r\nOnTop=0\r\n")
                                      << QRect(524, 428, 115, 117) << true << false;
}

void TestLifecycle::settingsAtStart() {
    QFETCH(QByteArray, file);
    QFETCH(QRect, geometry);
    QFETCH(bool, onTop);
    QFETCH(bool, snap);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zorelik.ini"));
    if (!file.isNull())
        QVERIFY(writeFile(path, file));
    // The form is never shown here: its constructor alone has to read and apply the file.
    TForm1 form(QFile::encodeName(path), path);

    QCOMPARE(form.geometry(), geometry);
    QCOMPARE(named<QAction>(form, "N9")->isChecked(), onTop);
    checkStayOnTop(form, onTop);
    QCOMPARE(named<QAction>(form, "N10")->isChecked(), snap);
    QCOMPARE(form.screenSnap(), snap);
    // The face starts in its design state whatever the settings say.
    QVERIFY(!named<TImage>(form, "Image3")->isHidden());
    QVERIFY(!named<TImage>(form, "Image6")->isHidden());
    QCOMPARE(form.label1Tag(), 0);
    QCOMPARE(form.view(), FaceView::Calendar);
    QCOMPARE(form.opacity(), 175);
    // Reading leaves the file as it was, and makes none where there was none.
    if (file.isNull())
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(readFile(path), file);
}

// Whether the tray icon existed when the window's first paint began.
class FirstPaintWatch : public QObject {
public:
    // Empty until a paint has been seen, then fixed by the first one.
    std::optional<bool> trayAtFirstPaint;

protected:
    // A filter runs before the widget handles the event, so this is the state before any painting.
    // Returning false lets the paint go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !trayAtFirstPaint)
            trayAtFirstPaint = watched->findChild<QSystemTrayIcon *>() != nullptr;
        return false;
    }
};

// The tray's registration waits for the first paint, which it would slow,
// and follows the first exposure at once rather than its fallback timer.
void TestLifecycle::trayAfterFirstPaint() {
    FormFixture f;
    FirstPaintWatch watch;
    // Installed before show(), so that the first paint cannot slip past.
    f.form.installEventFilter(&watch);
    QVERIFY(!f.form.findChild<QSystemTrayIcon *>());
    named<SecondTimer>(f.form, "Timer1")->stop();
    named<SecondTimer>(f.form, "Timer2")->stop();
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // One pass over the pending events has to be enough; a longer wait would also accept an icon
    // made late by the fallback.
    QCoreApplication::processEvents();
    // An empty optional differs from one holding false, so the test also fails if no paint was
    // seen at all.
    QCOMPARE(watch.trayAtFirstPaint, std::optional<bool>(false));
    QVERIFY(f.form.findChild<QSystemTrayIcon *>());
}

QTEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
