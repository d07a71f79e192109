// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class QTimer;
class SecondBeat;

// Fires at each wall-clock second, as close to the boundary as the kernel
// wakes a thread: a CLOCK_REALTIME timerfd with a one-second period starting
// at a whole second. The kernel keeps it on the boundaries while the clock
// is slewed; a step of the clock cancels it, and it fires at once and is
// armed again from the new time. Where no timerfd can be had, armed or
// read, a precise QTimer re-armed at each tick stands in, to the
// millisecond, and the cause is logged.
//
// The running timers of a thread share one timerfd: one wake-up a second
// serves them all, in the order they were started.
class SecondTimer : public QObject {
    Q_OBJECT
public:
    explicit SecondTimer(QObject *parent = nullptr);
    ~SecondTimer() override;

    // Starts ticking at the next second; with `tickNow`, also once as soon
    // as the event loop runs.
    void start(bool tickNow = false);
    void stop();
    bool isActive() const { return m_beat != nullptr; }

signals:
    void timeout();

private:
    friend class SecondBeat;

    std::shared_ptr<SecondBeat> m_beat; // while active
    QTimer *m_now = nullptr;
};
