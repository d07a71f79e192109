// SPDX-License-Identifier: MIT
#include "settings/cp1251.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace settings {

namespace {

// Converts between Windows-1251 bytes and UTF-16, one unit at a time and with no state kept
// between calls. Both directions split the range in three: ASCII passes through, the letters are a
// fixed offset from U+0410, and what lies between goes through Upper, by index when decoding and
// by search when encoding.
constexpr char16_t Unassigned = u'\uFFFD';

// Bytes 0x80 to 0xBF; 0x00 to 0x7F are ASCII and 0xC0 to 0xFF the letters А to я.
constexpr std::array<char16_t, 64> Upper = {
    u'\u0402',  u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u20AC',  u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F',
    u'\u0452',  u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    Unassigned, u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F',
    u'\u00A0',  u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7',
    u'\u0401',  u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407',
    u'\u00B0',  u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7',
    u'\u0451',  u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457',
};
// From here 64 bytes and 64 code points run in step: 0xC0 is U+0410 and 0xFF is U+044F.
constexpr uchar FirstLetter = 0xC0;
constexpr char16_t FirstLetterCode = u'\u0410';

char16_t decode(uchar byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= FirstLetter)
        return char16_t(FirstLetterCode + (byte - FirstLetter));
    // Byte 0xB9 is index 57, which holds U+2116.
    return Upper[byte - 0x80];
}

// The byte for one UTF-16 code unit, '?' where Windows-1251 has none.
char encode(char16_t unit) {
    if (unit < 0x80)
        return char(unit);
    if (unit >= FirstLetterCode && unit < FirstLetterCode + 64)
        return char(FirstLetter + (unit - FirstLetterCode));
    // U+FFFD fills the unassigned place in Upper, so without this test the search would find it
    // and write 0x98.
    if (unit != Unassigned) {
        const auto *at = std::find(Upper.begin(), Upper.end(), unit);
        if (at != Upper.end())
            return char(0x80 + std::distance(Upper.begin(), at));
    }
    return '?';
}

} // namespace

QString fromCp1251(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    // The cast to uchar matters where char is signed: 0xC0 would otherwise arrive as a negative
    // number.
    std::transform(bytes.begin(), bytes.end(), reinterpret_cast<char16_t *>(text.data()),
                   [](char byte) { return decode(uchar(byte)); });
    return text;
}

QByteArray toCp1251(const QString &text) {
    QByteArray bytes;
    // An upper bound, as a surrogate pair shrinks to one byte.
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A surrogate pair is one character, and one '?'.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        // For a skipped pair this is still its high half, which Upper lacks, so encode() gives the
        // single '?'; a lone surrogate ends the same way.
        bytes.append(encode(unit));
    }
    return bytes;
}

} // namespace settings
