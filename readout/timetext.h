// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

// The parts of the locale's time conventions the clock label uses. The label is
// composed from these rather than from the locale's pattern, so it always shows
// hours, minutes and seconds in the same shape.
struct TimeSettings {
    bool leadingZero = false;
    QChar separator = u':';
    bool twelveHour = false;
    QString amText;
    QString pmText;
    bool designatorFirst = false;
};

inline const QString TimePrefix = QStringLiteral("Час: ");

// Reads the settings out of a Qt time format such as "h:mm AP" or "HH.mm".
TimeSettings timeSettingsFromFormat(QStringView format, const QString &amText,
                                    const QString &pmText);
TimeSettings timeSettingsFrom(const QLocale &locale);

QString timeText(QTime time, const TimeSettings &settings);

// The whole text of the clock label.
inline QString timeLabelText(QTime time, const TimeSettings &settings) {
    return TimePrefix + timeText(time, settings);
}
