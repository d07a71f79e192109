// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QString>

// The four date labels of the face, all taken from one reading of the clock.
struct DateTexts {
    QString day;     // "01".."31"
    QString year;    // four digits
    QString month;   // nominative month name
    QString weekday; // weekday name
};

DateTexts dateTexts(QDate date);
