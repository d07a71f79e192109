// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include "readout/secondtimer.h"

#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <sys/timerfd.h>

namespace {

// Set to make arming a timerfd fail, as a kernel without the clock or out of
// resources would.
bool armingFails = false;

// Each test runs with the timerfd, and with arming it failing.
void addArmingRows() {
    QTest::addColumn<bool>("failArming");
    QTest::newRow("timerfd") << false;
    QTest::newRow("timerfd cannot be armed") << true;
}

void failArmingIf(bool fail) {
    armingFails = fail;
    if (fail)
        QTest::ignoreMessage(QtWarningMsg,
                             "Clock tick: cannot arm the timerfd: Invalid argument; ticking on a "
                             "precise timer instead");
}

} // namespace

// Stands in for the C library's, which it calls unless arming is to fail.
extern "C" int timerfd_settime(int fd, int flags, const itimerspec *value, itimerspec *old) {
    if (armingFails && (value->it_value.tv_sec != 0 || value->it_value.tv_nsec != 0)) {
        errno = EINVAL;
        return -1;
    }
    using Call = int (*)(int, int, const itimerspec *, itimerspec *);
    static const auto real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "timerfd_settime"));
    return real(fd, flags, value, old);
}

// The timer behind the clock: one tick per wall-clock second, never early,
// and silent once stopped.
class TestSecondTimer : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { armingFails = false; }
    void ticksOncePerSecondAfterTheBoundary_data();
    void ticksOncePerSecondAfterTheBoundary();
    void stopSilencesPendingTicks();
    void restartsAfterStop();
    void timersShareTheSeconds_data();
    void timersShareTheSeconds();
};

void TestSecondTimer::ticksOncePerSecondAfterTheBoundary_data() {
    addArmingRows();
}

void TestSecondTimer::ticksOncePerSecondAfterTheBoundary() {
    QFETCH(bool, failArming);
    failArmingIf(failArming);
    SecondTimer timer;
    QList<qint64> seen;
    connect(&timer, &SecondTimer::timeout, this,
            [&seen] { seen.append(QDateTime::currentMSecsSinceEpoch()); });
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    timer.start();
    QVERIFY(timer.isActive());
    QVERIFY(QTest::qWaitFor([&] { return seen.size() >= 3; }, 10000));

    // Each tick falls in a later second than the one before: none comes
    // before its boundary, and no second ticks twice.
    qint64 second = started / 1000;
    for (qint64 at : seen) {
        QVERIFY2(at / 1000 > second, qPrintable(QStringLiteral("tick at %1 ms").arg(at)));
        second = at / 1000;
    }
}

void TestSecondTimer::stopSilencesPendingTicks() {
    SecondTimer timer;
    QSignalSpy ticks(&timer, &SecondTimer::timeout);
    timer.start(true);
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(1500);
    QCOMPARE(ticks.count(), 0);
}

void TestSecondTimer::restartsAfterStop() {
    SecondTimer timer;
    QSignalSpy ticks(&timer, &SecondTimer::timeout);
    timer.start();
    QVERIFY(ticks.wait(5000));
    timer.stop();
    ticks.clear();
    timer.start(true);
    QVERIFY(ticks.wait(5000));
}

void TestSecondTimer::timersShareTheSeconds_data() {
    addArmingRows();
}

// Timers running together tick in the same seconds, in the order they were
// started; one stopped or deleted by another's tick no longer ticks, and
// the rest tick on.
void TestSecondTimer::timersShareTheSeconds() {
    QFETCH(bool, failArming);
    failArmingIf(failArming);
    auto *first = new SecondTimer;
    SecondTimer second;
    SecondTimer third;
    QStringList seen;
    connect(first, &SecondTimer::timeout, this, [&] {
        seen << QStringLiteral("first");
        if (seen.count(QStringLiteral("first")) == 2) {
            third.stop();
            delete first;
        }
    });
    connect(&second, &SecondTimer::timeout, this, [&] { seen << QStringLiteral("second"); });
    connect(&third, &SecondTimer::timeout, this, [&] { seen << QStringLiteral("third"); });
    first->start();
    second.start();
    third.start();
    QVERIFY(QTest::qWaitFor([&] { return seen.count(QStringLiteral("second")) >= 3; }, 10000));
    QCOMPARE(seen.mid(0, 6),
             QStringList({"first", "second", "third", "first", "second", "second"}));
    QCOMPARE(seen.count(QStringLiteral("third")), 1);
}

QTEST_GUILESS_MAIN(TestSecondTimer)
#include "tst_secondtimer.moc"
