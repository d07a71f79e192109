// SPDX-License-Identifier: MIT
#include "readout/secondtimer.h"

#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVarLengthArray>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

#include "readout/ticks.h"

// The seconds themselves: one timerfd, or its stand-in, for the running
// timers of one thread.
class SecondBeat : public std::enable_shared_from_this<SecondBeat> {
public:
    // Gives the calling thread's beat, making one if none is alive. The active timers hold the
    // shared pointers and so keep it alive.
    static std::shared_ptr<SecondBeat> forThisThread();
    SecondBeat();
    ~SecondBeat();
    SecondBeat(const SecondBeat &) = delete;
    SecondBeat &operator=(const SecondBeat &) = delete;

    void join(SecondTimer *timer);
    // Must be called before a joined timer is destroyed, as m_timers holds plain pointers.
    void leave(SecondTimer *timer);

private:
    void arm();
    void disarm();
    void expired();
    void useFallback(const char *failedStep);

    // Either the descriptor and its notifier are in use or m_fallback is; useFallback() moves from
    // the first to the second, and nothing moves back.
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
    QList<SecondTimer *> m_timers;
};

std::shared_ptr<SecondBeat> SecondBeat::forThisThread() {
    // Weak, so that the thread's own slot does not keep the descriptor open once the last timer
    // has let go.
    thread_local std::weak_ptr<SecondBeat> shared;
    std::shared_ptr<SecondBeat> beat = shared.lock();
    if (!beat) {
        beat = std::make_shared<SecondBeat>();
        shared = beat;
    }
    return beat;
}

SecondBeat::SecondBeat() {
    // Non-blocking: a read with nothing pending returns EAGAIN instead of stalling the event loop.
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        // SecondBeat is not a QObject, so the notifier serves as its own context; deleting it ends
        // the connection that captured this.
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this] { expired(); });
    } else {
        useFallback("create a timerfd");
    }
}

SecondBeat::~SecondBeat() {
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    delete m_fallback;
    if (m_fd >= 0)
        ::close(m_fd);
}

void SecondBeat::join(SecondTimer *timer) {
    m_timers.append(timer);
    // The first timer arms the beat; later ones join the seconds already running.
    if (m_timers.size() == 1) {
        arm();
        // Tested after arm(), which may have changed to the fallback and cleared m_notifier.
        if (m_notifier)
            m_notifier->setEnabled(true);
    }
}

void SecondBeat::leave(SecondTimer *timer) {
    m_timers.removeOne(timer);
    if (m_timers.isEmpty())
        disarm();
}

void SecondBeat::disarm() {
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

void SecondBeat::useFallback(const char *failedStep) {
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
    m_fallback = new QTimer;
    // Each wait is measured anew from the clock; a repeating 1000 ms period could drift off the
    // boundaries.
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_fallback, &QTimer::timeout, m_fallback, [this] { expired(); });
}

void SecondBeat::arm() {
    if (!m_fallback) {
        timespec now{};
        if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
            useFallback("read the clock");
        } else {
            itimerspec firing{};
            // tv_nsec stays 0, so at 100.7 s the first expiry is at 101 exactly, then one follows
            // each second.
            firing.it_value.tv_sec = now.tv_sec + 1;
            firing.it_interval.tv_sec = 1;
            // With CANCEL_ON_SET a step of the clock makes the next read fail with ECANCELED,
            // which expired() answers by arming again.
            if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &firing,
                                nullptr) == 0)
                return;
            useFallback("arm the timerfd");
        }
    }
    // Reached when the fallback was already in use or a failure above has just put it in place.
    m_fallback->start(msUntilNextSecond(std::chrono::system_clock::now()));
}

void SecondBeat::expired() {
    if (m_timers.isEmpty())
        return;
    // A tick may stop the last timer; the beat ends after it.
    const std::shared_ptr<SecondBeat> keep = shared_from_this();
    if (m_fallback) {
        // Armed before the ticks, so that if they stop the last timer, disarm() ends this new wait
        // too.
        arm();
    } else {
        std::uint64_t expirations = 0;
        // The count is not used, but the read clears the descriptor, which would otherwise stay
        // readable and wake the notifier again at once.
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
    }
    // Seconds missed while the process was stopped are not made up: one
    // tick shows the current time. A timer stopped or deleted by an earlier
    // one's tick does not tick.
    QVarLengthArray<QPointer<SecondTimer>, 4> timers;
    for (SecondTimer *timer : std::as_const(m_timers))
        timers.append(timer);
    for (const QPointer<SecondTimer> &timer : std::as_const(timers)) {
        if (timer && timer->isActive())
            emit timer->timeout();
    }
}

SecondTimer::SecondTimer(QObject *parent) : QObject(parent) {
    // A zero-length timer instead of a direct emit: start() returns to its caller before the first
    // tick.
    m_now = new QTimer(this);
    m_now->setSingleShot(true);
    m_now->setInterval(0);
    connect(m_now, &QTimer::timeout, this, &SecondTimer::timeout);
}

SecondTimer::~SecondTimer() {
    stop();
}

void SecondTimer::start(bool tickNow) {
    // A timer already running keeps its place in the order, yet a repeated start can still ask for
    // an immediate tick.
    if (!m_beat) {
        m_beat = SecondBeat::forThisThread();
        m_beat->join(this);
    }
    if (tickNow)
        m_now->start();
}

void SecondTimer::stop() {
    // Cancels an immediate tick that is still waiting.
    m_now->stop();
    if (m_beat) {
        // Leaves before the pointer is dropped, since dropping the last one destroys the beat.
        m_beat->leave(this);
        m_beat.reset();
    }
}
