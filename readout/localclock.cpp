// SPDX-License-Identifier: MIT
#include "readout/localclock.h"

#include <QDateTime>

// Converts to local time when the floored second changes and otherwise returns the stored reading:
// -1500 ms divides to -1, and the negative remainder lowers it to -2.
const LocalClock::Reading &LocalClock::now() {
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Floored: before 1970 the division rounds towards zero.
    const qint64 second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    if (second != m_second) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
        m_second = second;
        m_reading = {local.date(), local.time()};
    }
    return m_reading;
}
