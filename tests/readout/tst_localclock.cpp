// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include "readout/localclock.h"

#include <ctime>

// The clock's reading: the local date and time of the current second, and
// a new one as each second begins.
class TestLocalClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheLocalSecond();
};

void TestLocalClock::initTestCase() {
    // Fourteen hours from UTC: most of the day the local date is not UTC's.
    qputenv("TZ", "Pacific/Kiritimati");
    tzset();
}

void TestLocalClock::readsTheLocalSecond() {
    LocalClock clock;
    const QDateTime before = QDateTime::currentDateTime();
    const LocalClock::Reading first = clock.now();
    const QDateTime read(first.date, first.time);
    QCOMPARE(first.time.msec(), 0);
    QCOMPARE(read.offsetFromUtc(), 14 * 3600);
    QVERIFY(read <= QDateTime::currentDateTime());
    QVERIFY(read.secsTo(before) <= 1);

    // Within the second the reading stays; the next second gets its own.
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentDateTime() >= read.addSecs(1); }, 2000));
    const LocalClock::Reading next = clock.now();
    QVERIFY(QDateTime(next.date, next.time) > read);
    QCOMPARE(next.time.msec(), 0);
}

QTEST_GUILESS_MAIN(TestLocalClock)
#include "tst_localclock.moc"
