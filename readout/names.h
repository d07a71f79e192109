// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <array>

// Nominative month names, indexed by QDate::month() (1..12); [0] is unused.
inline constexpr std::array<QStringView, 13> MonthNames{{
    {},
    u"Січень",
    u"Лютий",
    u"Березень",
    u"Квітень",
    u"Травень",
    u"Червень",
    u"Липень",
    u"Серпень",
    u"Вересень",
    u"Жовтень",
    u"Листопад",
    u"Грудень",
}};

// Weekday names, Sunday first: 1 = Sunday .. 7 = Saturday; [0] is unused.
// "Пятниця" is spelt without the apostrophe on purpose: it is the face's established text.
inline constexpr std::array<QStringView, 8> DayNames{{
    {},
    u"Неділя",
    u"Понеділок",
    u"Вівторок",
    u"Середа",
    u"Четвер",
    u"Пятниця",
    u"Субота",
}};

// Weekday number of the date with Sunday first (1 = Sunday .. 7 = Saturday).
int sundayFirstWeekday(QDate date);

QString WeekdayName(QDate date);
QString WeekdayName(); // today, local time
