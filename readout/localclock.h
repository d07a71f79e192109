// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QTime>
#include <QtGlobal>

#include <limits>

// The local date and time, converted from the clock once per second of it:
// each conversion checks the time-zone file, and the date's and the time's
// readers of one tick share it.
class LocalClock {
public:
    struct Reading {
        QDate date;
        QTime time; // to the second
    };

    // The reading of the current second.
    const Reading &now();

private:
    qint64 m_second = std::numeric_limits<qint64>::min();
    Reading m_reading;
};
