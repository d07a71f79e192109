// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace settings {

// An integer as the settings file stores it: leading spaces, an optional sign, then decimal
// digits or a hex prefix ("$", "x", "X", "0x", "0X") with hex digits, and nothing after them.
// Decimal must fit qint32; hex must fit 32 bits and is read as two's complement ($FFFFFFFF is
// -1), negated after a "-". Anything else gives nullopt.
std::optional<qint32> parseProfileInt(QByteArrayView text);

} // namespace settings
