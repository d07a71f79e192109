// SPDX-License-Identifier: MIT
#include "readout/datetexts.h"

#include "readout/names.h"

// Formats one date for the labels, with numbers padded by zeros: 5 March 2024 gives "05" and
// "2024".
DateTexts dateTexts(QDate date) {
    const QChar zero(u'0');
    return {
        QStringLiteral("%1").arg(date.day(), 2, 10, zero),
        QStringLiteral("%1").arg(date.year(), 4, 10, zero),
        MonthNames[date.month()].toString(),
        WeekdayName(date),
    };
}
