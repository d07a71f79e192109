// SPDX-License-Identifier: MIT
#include "settings/profileint.h"

namespace settings {

namespace {

// Turns the text of one stored value into a signed 32-bit integer, or nullopt when it is
// malformed. parseProfileInt skips leading spaces, takes at most one sign, picks the base from the
// prefix and passes the remaining digits and the sign to parseHex or parseDecimal. Both refuse an
// empty run and stop at the first foreign character, so "5 " and "--5" are rejected.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<qint32> parseHex(QByteArrayView digits, bool negative) {
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit sum cannot overflow, however long the text is.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // Unsigned arithmetic wraps, so negating 0x80000000 stays defined.
    const quint32 bits = negative ? 0u - quint32(value) : quint32(value);
    return qint32(bits);
}

std::optional<qint32> parseDecimal(QByteArrayView digits, bool negative) {
    if (digits.isEmpty())
        return std::nullopt;
    constexpr qint64 limit = qint64(1) << 31; // magnitude of the smallest qint32
    qint64 value = 0;
    for (const char c : digits) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    // The limit itself is valid only with a minus: "-2147483648" returns here, while "2147483648"
    // fails the next test.
    if (negative)
        return qint32(-value);
    if (value == limit)
        return std::nullopt;
    return qint32(value);
}

} // namespace

std::optional<qint32> parseProfileInt(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const QByteArrayView rest = text.sliced(i);
    if (rest.startsWith('$') || rest.startsWith('x') || rest.startsWith('X'))
        return parseHex(rest.sliced(1), negative);
    if (rest.startsWith("0x") || rest.startsWith("0X"))
        return parseHex(rest.sliced(2), negative);
    return parseDecimal(rest, negative);
}

} // namespace settings
