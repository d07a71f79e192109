// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace settings {

// The settings file beside an executable: the file name's extension (from its last dot on)
// becomes ".ini"; a name without a dot gets ".ini" appended. Dots in folder names do not count.
QString settingsPathFor(const QString &executablePath);

} // namespace settings
