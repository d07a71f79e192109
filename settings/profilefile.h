// SPDX-License-Identifier: MIT
#pragma once

#include "settings/inidocument.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace settings {

// How long a save waits for another writer's lock on the file: a close the user asked for
// waits long, a save at the end of the session must not hold the logout up.
inline constexpr std::chrono::milliseconds InteractiveLockWait{10000};
inline constexpr std::chrono::milliseconds SessionEndLockWait{2000};

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One INI settings file on disk (see IniDocument for the format). Nothing is cached: every
// call opens, uses and releases the file. Every failure is logged with its cause.
class ProfileFile {
public:
    // path is the full path as the kernel takes it, bytes in no particular encoding; empty
    // when it is not known, which makes every write fail. shownPath names it in WriteError's
    // text.
    ProfileFile(QByteArray path, QString shownPath);
    // A path that is text: its file-system bytes, shown as given.
    explicit ProfileFile(const QString &path);

    const QByteArray &path() const { return m_path; }
    const QString &shownPath() const { return m_shownPath; }

    // Never throw: a missing or unreadable file, a folder or other non-file at the path, a
    // link loop, a file over MaxSettingsFileSize, a missing key or a malformed number all
    // give the default (nullopt).
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // Several integers from one read of the file and one pass over its bytes.
    QList<std::optional<qint32>> readIntegers(const QList<IniKey> &keys) const;

    // Under an exclusive lock on the file (see writeOnce), read it afresh, change one value
    // and replace the whole file atomically through a temporary file in the same folder that
    // gets the file's owner, group, mode and extended attributes; the file and the folder are
    // synced. A symbolic link is written through to its target. Where the folder takes no new
    // file, a new file could not keep all of the above, or the file has more than one name,
    // an existing writable file is rewritten in place, with its space reserved first. A file
    // that exists but cannot be read, is over MaxSettingsFileSize or would grow past it is
    // left alone. Reads take a shared lock.
    // Throw WriteError("Unable to write to <shown path>") when the value cannot be stored; the
    // file then holds the bytes it held before the call.
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    void writeValue(const QString &section, const QString &key, QByteArrayView value);
    bool tryWriteValue(const QString &section, const QString &key, QByteArrayView value);

    QByteArray m_path;
    QString m_shownPath;
};

} // namespace settings
