// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace settings {

// Windows-1251 by a table of its own: the C library's converter would load two gconv
// modules at start-up. The mapping is glibc's, byte for byte.

// Every byte gives one character; the one unassigned byte (0x98) gives U+FFFD.
QString fromCp1251(QByteArrayView bytes);

// Characters Windows-1251 lacks become '?', as the Windows ANSI functions write them; a
// surrogate pair counts as one character.
QByteArray toCp1251(const QString &text);

} // namespace settings
