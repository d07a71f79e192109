// SPDX-License-Identifier: MIT
#include "readout/secondtimer.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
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
        useFallback("create a timerfd");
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
        // Disabled, the notifier reports nothing even if the disarming fails.
        m_notifier->setEnabled(false);
        const itimerspec off{};
        if (timerfd_settime(m_fd, 0, &off, nullptr) != 0)
            qWarning("Clock tick: cannot disarm the timerfd: %s", std::strerror(errno));
    }
}

void SecondTimer::useFallback(const char *failedStep) {
    qWarning("Clock tick: cannot %s: %s; ticking on a precise timer instead", failedStep,
             std::strerror(errno));
    if (m_notifier) {
        // This may run from the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, &SecondTimer::expired);
}

void SecondTimer::arm() {
    if (!m_fallback) {
        timespec now{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
            useFallback("read the clock");
        } else {
            itimerspec firing{};
            firing.it_value.tv_sec = now.tv_sec + 1;
            firing.it_interval.tv_sec = 1;
            if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &firing,
                                nullptr) == 0)
                return;
            useFallback("arm the timerfd");
        }
    }
    m_fallback->start(msUntilNextSecond(std::chrono::system_clock::now()));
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
        if (errno == EAGAIN || errno == EINTR)
            return; // nothing to read after all
        if (errno == ECANCELED) {
            // The clock was set: show the new time now, and tick on its seconds.
            arm();
        } else {
            useFallback("read the timerfd");
            arm();
        }
    }
    // Seconds missed while the process was stopped are not made up: one
    // tick shows the current time.
    emit timeout();
}
