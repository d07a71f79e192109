// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace settings {

// The settings file beside an executable: the file name's extension (from its last dot on)
// becomes ".ini"; a name without a dot gets ".ini" appended. Dots in folder names do not count.
// Bytes in, bytes out: a path is whatever bytes Linux allows, in no particular encoding.
QByteArray settingsPathFor(const QByteArray &executablePath);

// The running program's own file as the kernel has it (/proc/self/exe); empty (logged) when
// it cannot be read. A program file deleted or replaced since the start gives the path it had.
QByteArray runningExecutablePath();

// The path the kernel gives for the program's file, as runningExecutablePath takes it: without
// the " (deleted)" that Linux appends once the file is gone from that path.
QByteArray liveExecutablePath(const QByteArray &linkText);

// How messages name the settings file: its path as text; where that path is unknown (empty),
// the file's name as it would follow from programName, the program as it was started.
QString shownSettingsPath(const QByteArray &settingsPath, const QByteArray &programName);

} // namespace settings
