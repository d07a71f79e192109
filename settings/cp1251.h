// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace settings {

// Windows-1251 through the C library's iconv. Both throw std::runtime_error only when iconv
// has no Windows-1251 converter at all.

// Every byte gives one character; the one unassigned byte (0x98) gives U+FFFD.
QString fromCp1251(QByteArrayView bytes);

// Characters Windows-1251 lacks become '?', as the Windows ANSI functions write them; a
// surrogate pair counts as one character.
QByteArray toCp1251(const QString &text);

} // namespace settings
