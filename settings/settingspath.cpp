// SPDX-License-Identifier: MIT
#include "settings/settingspath.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace settings {

// Finds the path of the settings file from the path of the running program, in raw bytes until
// text is needed for a message. runningExecutablePath reads the kernel's link and lets
// liveExecutablePath drop the deletion mark; settingsPathFor then swaps the extension, and
// shownSettingsPath decodes the result or falls back to the bare program name.
QByteArray settingsPathFor(const QByteArray &executablePath) {
    const qsizetype slash = executablePath.lastIndexOf('/');
    const qsizetype dot = executablePath.lastIndexOf('.');
    // In "/opt/my.app/clock" the last dot is at 7 and the last slash at 11, so the whole path is
    // kept and ".ini" appended.
    const qsizetype stemLength = dot > slash ? dot : executablePath.size();
    return executablePath.first(stemLength) + ".ini";
}

QString shownSettingsPath(const QByteArray &settingsPath, const QByteArray &programName) {
    if (!settingsPath.isEmpty())
        return QFile::decodeName(settingsPath);
    return QFile::decodeName(settingsPathFor(programName.sliced(programName.lastIndexOf('/') + 1)));
}

QByteArray liveExecutablePath(const QByteArray &linkText) {
    static constexpr QByteArrayView Deleted = " (deleted)";
    struct stat info {};
    // A file that really has this ending in its name still exists under the full text, so its name
    // is kept.
    if (!linkText.endsWith(Deleted) || ::lstat(linkText.constData(), &info) == 0)
        return linkText;
    return linkText.chopped(Deleted.size());
}

QByteArray runningExecutablePath() {
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", text.data(), size_t(text.size()));
        if (n < 0) {
            qWarning("Settings file: cannot find the program's own file: /proc/self/exe: %s",
                     std::strerror(errno));
            return {};
        }
        // readlink cuts a long path silently and adds no terminator. A completely filled buffer
        // may therefore hold a cut path, and the read is repeated with twice the room.
        if (n < text.size()) {
            text.truncate(n);
            break;
        }
        text.resize(text.size() * 2);
    }
    // Anything but a full path would be taken from the working folder.
    if (!text.startsWith('/')) {
        qWarning("Settings file: the program's own file has no full path: %s", text.constData());
        return {};
    }
    return liveExecutablePath(text);
}

} // namespace settings
