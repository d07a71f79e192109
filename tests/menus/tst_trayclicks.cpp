// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTest>

#include "menus/trayclicks.h"

using zorelik::menus::TrayClicks;
using zorelik::menus::TrayCommand;

namespace {

// Checks which command each tray activation gives when a sequence of them is fed to TrayClicks.
// The table test supplies its own times and this double-click interval in milliseconds, so it
// never waits; ownClock() uses the shorter call that relies on the object's clock. The flag for
// repeated triggers separates trays that report double clicks themselves from those that send a
// plain trigger for every press.
constexpr int Interval = 400;

struct Activation {
    QSystemTrayIcon::ActivationReason reason;
    qint64 at; // ms
};

// Text makes a failed comparison readable. The switch has no default, so a compiler can warn about
// a new command; the final return covers values outside the enum.
QString name(TrayCommand command) {
    switch (command) {
    case TrayCommand::None:
        return QStringLiteral("None");
    case TrayCommand::ShowCalendar:
        return QStringLiteral("ShowCalendar");
    case TrayCommand::Hide:
        return QStringLiteral("Hide");
    }
    return QStringLiteral("?");
}

} // namespace

// Lets a list of activations be a test column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Activation)

class TestTrayClicks : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void ownClock();
};

// The expected list holds one name per activation, in order, with "None" for those that do
// nothing.
void TestTrayClicks::commands_data() {
    QTest::addColumn<bool>("repeatedTriggers");
    QTest::addColumn<QList<Activation>>("activations");
    QTest::addColumn<QStringList>("expected");

    const auto trigger = QSystemTrayIcon::Trigger;
    const auto doubleClick = QSystemTrayIcon::DoubleClick;
    const auto context = QSystemTrayIcon::Context;
    const auto middle = QSystemTrayIcon::MiddleClick;

    // An XEmbed tray times double clicks itself.
    QTest::newRow("xembed click") << false << QList<Activation>{{trigger, 0}}
                                  << QStringList{"ShowCalendar"};
    QTest::newRow("xembed double click")
        << false << QList<Activation>{{trigger, 0}, {doubleClick, 150}}
        << QStringList{"ShowCalendar", "Hide"};
    // The last trigger comes 150 ms after the double click, inside the interval, and still shows
    // the calendar: triggers are not timed when the flag is false.
    QTest::newRow("xembed double click, click")
        << false << QList<Activation>{{trigger, 0}, {doubleClick, 150}, {trigger, 300}}
        << QStringList{"ShowCalendar", "Hide", "ShowCalendar"};
    QTest::newRow("xembed quick clicks it did not take for a double click")
        << false << QList<Activation>{{trigger, 0}, {trigger, 100}}
        << QStringList{"ShowCalendar", "ShowCalendar"};
    QTest::newRow("xembed context and middle click")
        << false << QList<Activation>{{context, 0}, {middle, 10}} << QStringList{"None", "None"};

    // A StatusNotifierItem host sends Activate for every press.
    QTest::newRow("sni click") << true << QList<Activation>{{trigger, 0}}
                               << QStringList{"ShowCalendar"};
    QTest::newRow("sni double click as two activations")
        << true << QList<Activation>{{trigger, 1000}, {trigger, 1150}}
        << QStringList{"ShowCalendar", "Hide"};
    // The third trigger, 1 ms after the second, must hide again; counting afresh after a double
    // click would reopen the calendar.
    QTest::newRow("sni double click as three activations (gtk-sni-tray)")
        << true << QList<Activation>{{trigger, 1000}, {trigger, 1150}, {trigger, 1151}}
        << QStringList{"ShowCalendar", "Hide", "Hide"};
    QTest::newRow("sni just inside the interval")
        << true << QList<Activation>{{trigger, 0}, {trigger, Interval - 1}}
        << QStringList{"ShowCalendar", "Hide"};
    // The limit is strict: 399 ms apart is a double click, 400 ms is two clicks.
    QTest::newRow("sni two clicks the interval apart")
        << true << QList<Activation>{{trigger, 0}, {trigger, Interval}}
        << QStringList{"ShowCalendar", "ShowCalendar"};
    // The third trigger comes exactly 400 ms after the second, so it counts as a new click.
    QTest::newRow("sni double click, then a click later")
        << true << QList<Activation>{{trigger, 0}, {trigger, 100}, {trigger, 100 + Interval}}
        << QStringList{"ShowCalendar", "Hide", "ShowCalendar"};
    // The middle click neither clears nor replaces the time of the first trigger, so 100 ms still
    // counts.
    QTest::newRow("sni middle click between does not break a double click")
        << true << QList<Activation>{{trigger, 0}, {middle, 50}, {trigger, 100}}
        << QStringList{"ShowCalendar", "None", "Hide"};
    QTest::newRow("sni middle click and context request do nothing")
        << true << QList<Activation>{{middle, 0}, {context, 50}, {middle, 100}}
        << QStringList{"None", "None", "None"};
    // A middle click does not start the interval either; the trigger after it is a first click.
    QTest::newRow("sni middle clicks do not make a double click")
        << true << QList<Activation>{{middle, 0}, {trigger, 50}}
        << QStringList{"None", "ShowCalendar"};
}

void TestTrayClicks::commands() {
    QFETCH(bool, repeatedTriggers);
    QFETCH(QList<Activation>, activations);
    QFETCH(QStringList, expected);

    // One object lives through the whole row because it remembers earlier activations, and a new
    // one per row keeps rows independent.
    TrayClicks clicks;
    QStringList got;
    for (const Activation &a : activations)
        got << name(clicks.command(a.reason, repeatedTriggers, a.at, Interval));
    QCOMPARE(got, expected);
}

// Two activations at once, on the object's own clock and the application's
// double-click interval, are a double click on a StatusNotifierItem tray only.
void TestTrayClicks::ownClock() {
    // Started before the first activation, so it measures at least the gap between the two.
    QElapsedTimer took;
    took.start();
    TrayClicks sni;
    const TrayCommand first = sni.command(QSystemTrayIcon::Trigger, true);
    const TrayCommand second = sni.command(QSystemTrayIcon::Trigger, true);
    // This has to come before the comparisons: after a stall as long as the interval, the second
    // activation is rightly a new click, and the test would fail on a slow machine.
    if (took.elapsed() >= QApplication::doubleClickInterval())
        QSKIP("the machine stalled between the two activations");
    QCOMPARE(first, TrayCommand::ShowCalendar);
    QCOMPARE(second, TrayCommand::Hide);

    // A separate object keeps the earlier triggers out. No stall check is needed, since the answer
    // does not depend on time here.
    TrayClicks xembed;
    QCOMPARE(xembed.command(QSystemTrayIcon::Trigger, false), TrayCommand::ShowCalendar);
    QCOMPARE(xembed.command(QSystemTrayIcon::Trigger, false), TrayCommand::ShowCalendar);
}

// Creates a QApplication, unlike the guiless variants, because the test and the code it calls use
// the application's double-click interval.
QTEST_MAIN(TestTrayClicks)
#include "tst_trayclicks.moc"
