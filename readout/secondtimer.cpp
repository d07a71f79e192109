#include "readout/secondtimer.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

#include "readout/ticks.h"

SecondTimer::SecondTimer(QObject *parent) : QObject(parent) {
    m_now = new QTimer(this);
    m_now->setSingleShot(true);
    m_now->setInterval(0);
    connect(m_now, &QTimer::timeout, this, &SecondTimer::timeout);

    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &SecondTimer::expired);
    } else {
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &SecondTimer::expired);
    }
}

SecondTimer::~SecondTimer() {
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void SecondTimer::start(bool tickNow) {
    m_active = true;
    arm();
    if (m_notifier)
        m_notifier->setEnabled(true);
    if (tickNow)
        m_now->start();
}

void SecondTimer::stop() {
    m_active = false;
    m_now->stop();
    if (m_fallback)
        m_fallback->stop();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        const itimerspec off{};
        timerfd_settime(m_fd, 0, &off, nullptr);
    }
}

void SecondTimer::arm() {
    if (m_fallback) {
        m_fallback->start(msUntilNextSecond(std::chrono::system_clock::now()));
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec firing{};
    firing.it_value.tv_sec = now.tv_sec + 1;
    firing.it_interval.tv_sec = 1;
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &firing, nullptr);
}

void SecondTimer::expired() {
    if (!m_active)
        return;
    if (m_fallback) {
        arm();
        emit timeout();
        return;
    }
    std::uint64_t expirations = 0;
    if (::read(m_fd, &expirations, sizeof expirations) < 0) {
        if (errno != ECANCELED)
            return; // nothing to read after all
        // The clock was set: show the new time now, and tick on its seconds.
        arm();
    }
    // Seconds missed while the process was stopped are not made up: one
    // tick shows the current time.
    emit timeout();
}
