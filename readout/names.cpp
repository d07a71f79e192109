// SPDX-License-Identifier: MIT
#include "readout/names.h"

// Turns a date into its Sunday-first number and name: Sunday's 7 becomes 7 % 7 + 1 = 1, Saturday's
// 6 becomes 7.
int sundayFirstWeekday(QDate date) {
    // QDate counts 1 = Monday .. 7 = Sunday.
    return date.dayOfWeek() % 7 + 1;
}

QString WeekdayName(QDate date) {
    return DayNames[sundayFirstWeekday(date)].toString();
}

QString WeekdayName() {
    return WeekdayName(QDate::currentDate());
}
