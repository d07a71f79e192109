// SPDX-License-Identifier: MIT
#include "readout/timetext.h"

#include <QList>

#include <algorithm>

namespace {

// One piece of a Qt time format: a field ("hh", "AP", ...) or a run of literal text.
struct Token {
    QChar field; // null for literal text
    // Characters the field spans: 1 for "h", 2 for "HH" or "AP"; 0 for literal text.
    int count = 0;
    QString literal;
};

bool isFieldChar(QChar c) {
    return QStringView(u"hHmszaAtdMy").contains(c);
}

// Splits a format into fields and literal runs: "h:mm AP" gives h, ":", mm, " " and AP.
QList<Token> tokenize(QStringView format) {
    QList<Token> tokens;
    const auto appendLiteral = [&tokens](QChar c) {
        // Neighbouring literal characters share one token, quoted or not, so the separator test
        // later sees the whole run.
        if (tokens.isEmpty() || !tokens.back().field.isNull())
            tokens.append(Token{});
        tokens.back().literal += c;
    };
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Quoted text is literal; '' stands for one quote inside quotes or out.
            if (i + 1 < size && format[i + 1] == u'\'') {
                appendLiteral(c);
                i += 2;
                continue;
            }
            // Begins after the opening quote and ends after the closing one; where that is
            // lacking, the rest of the format is literal.
            for (++i; i < size; ++i) {
                if (format[i] != u'\'') {
                    appendLiteral(format[i]);
                } else if (i + 1 < size && format[i + 1] == u'\'') {
                    // Moves to the second quote of the pair, which the loop's own step then
                    // passes, so the pair adds one quote.
                    appendLiteral(format[i++]);
                } else {
                    ++i;
                    break;
                }
            }
            continue;
        }
        if (!isFieldChar(c)) {
            appendLiteral(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // A designator is one letter with an optional p, so "AP" is a single field; other fields
        // are runs of the same letter.
        if (c == u'a' || c == u'A') {
            if (end < size && (format[end] == u'p' || format[end] == u'P'))
                ++end;
        } else {
            while (end < size && format[end] == c)
                ++end;
        }
        tokens.append(Token{c, int(end - i), {}});
        i = end;
    }
    return tokens;
}

// Digits by hand: the clock formats a time every second.
void appendDigits(QString &text, int value, bool twoDigits) {
    // With twoDigits 7 gives "07", without it "7"; 23 gives "23" either way.
    if (twoDigits || value >= 10)
        text += QChar(u'0' + value / 10 % 10);
    text += QChar(u'0' + value % 10);
}

} // namespace

TimeSettings timeSettingsFromFormat(QStringView format, const QString &amText,
                                    const QString &pmText) {
    TimeSettings settings;
    settings.amText = amText;
    settings.pmText = pmText;

    const QList<Token> tokens = tokenize(format);
    const auto hour = std::find_if(tokens.begin(), tokens.end(), [](const Token &t) {
        return t.field == u'h' || t.field == u'H';
    });
    // Without an hour field the defaults stand: no leading zero, ':' and 24 hours.
    if (hour == tokens.end())
        return settings;
    const auto marker = std::find_if(tokens.begin(), tokens.end(), [](const Token &t) {
        return t.field == u'a' || t.field == u'A';
    });

    settings.leadingZero = hour->count >= 2;
    // Qt shows "h" as 0..23 unless a designator is present; "H" is 0..23 always.
    settings.twelveHour = hour->field == u'h' && marker != tokens.end();
    // Without a designator marker is end(), which lies after hour, so this is false.
    settings.designatorFirst = marker < hour;
    const auto next = hour + 1;
    // "HH.mm" gives '.'; a run of two or more characters after the hour, or a field directly
    // there, leaves the default ':'.
    if (next != tokens.end() && next->field.isNull() && next->literal.size() == 1)
        settings.separator = next->literal.front();
    return settings;
}

TimeSettings timeSettingsFrom(const QLocale &locale) {
    // The short format: long ones may spell the units out ("H時mm分ss秒", "AP h시 m분").
    return timeSettingsFromFormat(locale.timeFormat(QLocale::ShortFormat), locale.amText(),
                                  locale.pmText());
}

QString timeText(QTime time, const TimeSettings &settings) {
    int hour = time.hour();
    if (settings.twelveHour) {
        // Hours 0 and 12 both become 12, and 13 becomes 1.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString clock;
    // Room for "23:59:59"; the designator is joined on in a new string.
    clock.reserve(8);
    appendDigits(clock, hour, settings.leadingZero);
    clock += settings.separator;
    appendDigits(clock, time.minute(), true);
    clock += settings.separator;
    appendDigits(clock, time.second(), true);
    if (!settings.twelveHour)
        return clock;

    // Chosen by the time's own hour, since the local one has been folded to 1..12 and no longer
    // tells morning from afternoon.
    const QString &designator = time.hour() < 12 ? settings.amText : settings.pmText;
    // A locale may have no designator text; returning here avoids a stray space at the edge.
    if (designator.isEmpty())
        return clock;
    return settings.designatorFirst ? designator + u' ' + clock : clock + u' ' + designator;
}
