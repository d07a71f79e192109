// SPDX-License-Identifier: MIT
#include <QTest>

#include "readout/ticks.h"

using namespace std::chrono;

// Checks that msUntilNextSecond() turns a time into a whole number of milliseconds that never ends
// before the next second begins. Each row gives a time in microseconds and the exact wait, and the
// test then adds that wait to the time to see where it lands.
class TestTicks : public QObject {
    Q_OBJECT
private slots:
    void waitLandsOnTheSecond_data() {
        QTest::addColumn<qint64>("microsSinceEpoch");
        QTest::addColumn<int>("expected");
        // On a boundary the wait is a full second, not 0, so the same second is not served twice.
        QTest::newRow("on the boundary") << qint64(1'000'000'000'000'000) << 1000;
        QTest::newRow("just after") << qint64(1'000'000'000'000'001) << 1000;
        QTest::newRow("middle") << qint64(1'000'000'000'500'000) << 500;
        // One microsecond remains and is rounded up to 1 ms, landing 999 microseconds past the
        // boundary.
        QTest::newRow("last microsecond") << qint64(1'000'000'000'999'999) << 1;
        QTest::newRow("before 1970") << qint64(-250'000) << 250;
    }
    void waitLandsOnTheSecond() {
        QFETCH(qint64, microsSinceEpoch);
        QFETCH(int, expected);
        const system_clock::time_point now{microseconds(microsSinceEpoch)};
        const int wait = msUntilNextSecond(now);
        QCOMPARE(wait, expected);
        // Wherever it lands, it is at or past the next boundary and within 1 ms of it.
        const auto firing = now + milliseconds(wait);
        const auto past =
            duration_cast<microseconds>(firing.time_since_epoch()).count() % 1'000'000;
        // The remainder is negative for times before 1970. Adding a second first keeps a short
        // wait from passing: 249 ms in the last row would leave -1000, which becomes 999000 and
        // fails.
        QVERIFY((past + 1'000'000) % 1'000'000 < 1000);
    }
};

QTEST_APPLESS_MAIN(TestTicks)
#include "tst_ticks.moc"
