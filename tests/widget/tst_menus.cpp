// SPDX-License-Identifier: MIT
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include "formfixture.h"

namespace {

// Checks the context menu and the tray menu item by item, then runs their commands and the tray
// icon's activations and compares the state of the window afterwards. Menus are found by object
// name and their items by position, while commands are looked up by name through action, which
// gives null for an unknown one. Nothing is opened on screen: items are triggered directly and the
// tray's signal is emitted by the test. Each row gets a fresh form, so it starts from the design
// state.
QAction *action(const TForm1 &form, const QString &name) {
    return form.findChild<QAction *>(name);
}

} // namespace

class TestMenus : public QObject {
    Q_OBJECT
private slots:
    void contextMenu_data();
    void contextMenu();
    void opacityItems_data();
    void opacityItems();
    void trayMenu_data();
    void trayMenu();
    void commands_data();
    void commands();
    void trayActivation_data();
    void trayActivation();
};

// Items top to bottom; kind is "check", "separator", "submenu" or "plain".
void TestMenus::contextMenu_data() {
    // The test fetches a column by its name and type, so a change to either has to be made in the
    // matching QFETCH as well.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("checked");

    // The one item that starts checked, in line with OnTop=1 in the design settings.
    QTest::newRow("N9") << 0 << "N9"
                        << "Відображати поверх вікон"
                        << "check" << true;
    QTest::newRow("N10") << 1 << "N10"
                         << "Захват вікна до екрану"
                         << "check" << false;
    QTest::newRow("N11") << 2 << "N11"
                         << ""
                         << "separator" << false;
    // This name belongs to the submenu itself, not to the action that opens it.
    QTest::newRow("ransparency1") << 3 << "ransparency1"
                                  << "Прозорість форми"
                                  << "submenu" << false;
    QTest::newRow("N13") << 4 << "N13"
                         << ""
                         << "separator" << false;
    QTest::newRow("N1") << 5 << "N1"
                        << "Вибрати Скін"
                        << "plain" << false;
    QTest::newRow("N8") << 6 << "N8"
                        << "Прог програму ..."
                        << "plain" << false;
    QTest::newRow("N14") << 7 << "N14"
                         << "Закрити"
                         << "plain" << false;
}

void TestMenus::contextMenu() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(bool, checked);

    FormFixture f;
    const QList<QAction *> items = named<QMenu>(f.form, "PopupMenu")->actions();
    // Checked before at(index), which needs a valid index; it also catches an item added at the
    // end, which no row would look at.
    QCOMPARE(items.size(), 8);
    QAction *item = items.at(index);
    QCOMPARE(item->isSeparator(), kind == u"separator");
    QCOMPARE(item->isCheckable(), kind == u"check");
    // An item that cannot be checked reports false, so the column holds for separators and plain
    // items too.
    QCOMPARE(item->isChecked(), checked);
    QCOMPARE(item->text(), text);
    QMenu *submenu = item->menu();
    QCOMPARE(submenu != nullptr, kind == u"submenu");
    // For a submenu the name is read from the QMenu, for the other items from the action.
    QCOMPARE(submenu ? submenu->objectName() : item->objectName(), name);
    // The menu found by name must be the one hanging here, since opacityItems reaches it by name
    // only.
    if (submenu)
        QCOMPARE(submenu, named<QMenu>(f.form, "ransparency1"));
}

// The row names are the items' object names, and the test compares them. Values are out of 255 and
// do not match the percentages shown: "30%" sets 50, about a fifth of 255.
void TestMenus::opacityItems_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    // From here each item adds 20, so index 3 gives 50 + 3 * 20 = 110.
    QTest::newRow("N01") << 0 << "30%" << 50;
    QTest::newRow("N101") << 1 << "40%" << 70;
    QTest::newRow("N201") << 2 << "50%" << 90;
    QTest::newRow("N301") << 3 << "60%" << 110;
    QTest::newRow("N401") << 4 << "70%" << 130;
    QTest::newRow("N501") << 5 << "80%" << 150;
    QTest::newRow("N601") << 6 << "90%" << 170;
    // The last item leaves the steps of 20, and its 100% is 250, not 255.
    QTest::newRow("N12") << 7 << "Вимкнути (100%)" << 250;
}

void TestMenus::opacityItems() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(int, value);

    FormFixture f;
    f.showQuiet();
    const QList<QAction *> items = named<QMenu>(f.form, "ransparency1")->actions();
    QCOMPARE(items.size(), 8);
    QAction *item = items.at(index);
    QCOMPARE(item->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(item->text(), text);
    // The chosen opacity gets no mark in the menu, neither before nor after the trigger.
    QVERIFY(!item->isCheckable());

    item->trigger();
    QCOMPARE(f.form.opacity(), value);
    // windowOpacity is a fraction, so the value is scaled back and rounded: 50 / 255 is about
    // 0.196, and truncating the product could give 49.
    QCOMPARE(qRound(f.form.windowOpacity() * 255), value);
    QVERIFY(!item->isChecked());
    QCOMPARE(f.form.geometry(), QRect(524, 428, 115, 117));
}

// As in opacityItems_data the row names double as the expected object names, here for the
// separators N5 and N6 too.
void TestMenus::trayMenu_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("separator");

    QTest::newRow("N2") << 0 << "Показати" << false;
    QTest::newRow("N3") << 1 << "Приховати" << false;
    QTest::newRow("N5") << 2 << "" << true;
    QTest::newRow("N7") << 3 << "Автор ..." << false;
    QTest::newRow("N6") << 4 << "" << true;
    QTest::newRow("N4") << 5 << "Закрити" << false;
}

void TestMenus::trayMenu() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, separator);

    FormFixture f;
    const QList<QAction *> items = named<QMenu>(f.form, "PopupM")->actions();
    // Comes before at(index) for the same reason as in contextMenu.
    QCOMPARE(items.size(), 6);
    QAction *item = items.at(index);
    QCOMPARE(item->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(item->isSeparator(), separator);
    QCOMPARE(item->text(), text);
    QVERIFY(!item->isCheckable());
    QVERIFY(!item->menu());
}

// Menu commands, each run as if chosen; the face's stay-on-top indicator,
// the day-number tag, position and opacity must not follow any of them.
void TestMenus::commands_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("about");
    // n9 and n10 are the check marks in the menu, onTop and snap what the form itself reports.
    // They are separate columns so that a mark without its effect is caught.
    QTest::addColumn<bool>("n9");
    QTest::addColumn<bool>("onTop");
    QTest::addColumn<bool>("n10");
    QTest::addColumn<bool>("snap");

    QTest::newRow("stay on top off")
        << QStringList{"N9"} << true << false << false << false << false << false;
    // Triggering a check item twice has to bring back both the mark and the effect.
    QTest::newRow("stay on top off, on")
        << QStringList{"N9", "N9"} << true << false << true << true << false << false;
    QTest::newRow("snapping on") << QStringList{"N10"} << true << false << true << true << true
                                 << true;
    QTest::newRow("snapping on, off")
        << QStringList{"N10", "N10"} << true << false << true << true << false << false;
    // Choosing the skin item changes none of the state compared here.
    QTest::newRow("skin") << QStringList{"N1"} << true << false << true << true << false << false;
    QTest::newRow("about") << QStringList{"N8"} << true << true << true << true << false << false;
    QTest::newRow("about twice") << QStringList{"N8", "N8"} << true << true << true << true << false
                                 << false;
    QTest::newRow("hide") << QStringList{"N3"} << false << false << true << true << false << false;
    // Hiding leaves the view alone, so About is still set behind the hidden window.
    QTest::newRow("about, hide") << QStringList{"N8", "N3"} << false << true << true << true
                                 << false << false;
    QTest::newRow("hide, show") << QStringList{"N3", "N2"} << true << false << true << true << false
                                << false;
    // It is N2 that goes back to the calendar, not N3; compare the row before last, which ends in
    // About.
    QTest::newRow("about, hide, show")
        << QStringList{"N8", "N3", "N2"} << true << false << true << true << false << false;
    // N2 switches the view even when the window is already showing.
    QTest::newRow("about, show") << QStringList{"N8", "N2"} << true << false << true << true
                                 << false << false;
    QTest::newRow("author") << QStringList{"N7"} << true << true << true << true << false << false;
    // N7 has to bring a hidden window back as well as switch to About.
    QTest::newRow("hide, author") << QStringList{"N3", "N7"} << true << true << true << true
                                  << false << false;
    // Hiding and showing again must not restore the stay-on-top setting that N9 switched off.
    QTest::newRow("stay on top off, hide, show")
        << QStringList{"N9", "N3", "N2"} << true << false << false << false << false << false;
    QTest::newRow("snapping on, hide, author")
        << QStringList{"N10", "N3", "N7"} << true << true << true << true << true << true;
}

void TestMenus::commands() {
    QFETCH(QStringList, items);
    QFETCH(bool, shown);
    QFETCH(bool, about);
    QFETCH(bool, n9);
    QFETCH(bool, onTop);
    QFETCH(bool, n10);
    QFETCH(bool, snap);

    FormFixture f;
    f.showQuiet();
    // A check that fails inside a helper returns only from the helper, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed())
        return;
    // Taken after the window is shown, so the later comparison sees only what the commands did.
    const QRect geometry = f.form.geometry();
    for (const QString &name : items) {
        QAction *item = action(f.form, name);
        // Puts the missing name into the message and ends the test before the null pointer is
        // used.
        QVERIFY2(item, qPrintable(name));
        item->trigger();
        settle();
    }

    QCOMPARE(f.form.isVisible(), shown);
    QCOMPARE(f.form.view(), about ? FaceView::About : FaceView::Calendar);
    // isHidden speaks for the element alone: the row "hide" expects Label1 not hidden although the
    // window is. That lets the view be checked in the rows that end with the window hidden.
    QCOMPARE(named<TLabel>(f.form, "Label1")->isHidden(), about);
    QCOMPARE(named<TLabel>(f.form, "Label9")->isHidden(), about);
    // Label6 and Image5 belong to About, so they are expected the other way round from Label1,
    // Label9 and Image4.
    QCOMPARE(named<TLabel>(f.form, "Label6")->isHidden(), !about);
    QCOMPARE(named<TImage>(f.form, "Image5")->isHidden(), !about);
    QCOMPARE(named<TImage>(f.form, "Image4")->isHidden(), about);
    QCOMPARE(named<TLabel>(f.form, "Label5")->caption(),
             about ? QStringLiteral("Про прогр..") : QStringLiteral("Сьогодні:"));
    QCOMPARE(named<QAction>(f.form, "N9")->isChecked(), n9);
    checkStayOnTop(f.form, onTop);
    QCOMPARE(named<QAction>(f.form, "N10")->isChecked(), n10);
    QCOMPARE(f.form.screenSnap(), snap);

    QVERIFY(!named<TImage>(f.form, "Image3")->isHidden());
    QVERIFY(!named<TImage>(f.form, "Image6")->isHidden());
    QCOMPARE(f.form.label1Tag(), 0);
    QCOMPARE(f.form.geometry(), geometry);
    QCOMPARE(f.form.opacity(), 175);
    // Commands change the running form only; none of those run here may write the settings.
    QVERIFY(!QFile::exists(f.settingsPath));
}

void TestMenus::trayActivation_data() {
    QTest::addColumn<bool>("fromAbout");
    QTest::addColumn<QList<int>>("reasons");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("about");

    const int trigger = QSystemTrayIcon::Trigger;
    const int doubleClick = QSystemTrayIcon::DoubleClick;
    const int context = QSystemTrayIcon::Context;
    // Starting from About shows that a single click also returns to the calendar.
    QTest::newRow("click") << true << QList<int>{trigger} << true << false;
    // A double click comes as a Trigger followed by a DoubleClick, and the pair has to end with
    // the window hidden.
    QTest::newRow("double click") << false << QList<int>{trigger, doubleClick} << false << false;
    // A click after the double click shows the window again instead of counting as part of it.
    QTest::newRow("double click, click")
        << false << QList<int>{trigger, doubleClick, trigger} << true << false;
    // A request for the context menu leaves both window and view as they were.
    QTest::newRow("context request") << true << QList<int>{context} << true << true;
    // The offscreen platform has no XEmbed tray, so there the icon has no
    // geometry, as on a StatusNotifierItem tray: there two Triggers at once
    // are the double click, and so are three (gtk-sni-tray's).
    QTest::newRow("two quick triggers") << true << QList<int>{trigger, trigger} << false << false;
    // The third Trigger must not be taken for a new click that would show the window again.
    QTest::newRow("three quick triggers")
        << false << QList<int>{trigger, trigger, trigger} << false << false;
}

void TestMenus::trayActivation() {
    QFETCH(bool, fromAbout);
    QFETCH(QList<int>, reasons);
    QFETCH(bool, shown);
    QFETCH(bool, about);

    FormFixture f;
    f.showQuiet();
    if (fromAbout)
        f.form.ShowAboutView();
    // Only settle() stands between the signals, so repeated Triggers arrive close enough together
    // to count as one double click.
    for (int reason : reasons) {
        emit named<QSystemTrayIcon>(f.form, "TrayIcon")
            ->activated(QSystemTrayIcon::ActivationReason(reason));
        settle();
    }
    QCOMPARE(f.form.isVisible(), shown);
    QCOMPARE(f.form.view(), about ? FaceView::About : FaceView::Calendar);
    QCOMPARE(named<TImage>(f.form, "Image5")->isHidden(), !about);
}

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
