// SPDX-License-Identifier: MIT
#include "settings/profilefile.h"

#include "settings/fileio.h"
#include "settings/filereplace.h"
#include "settings/linktarget.h"
#include "settings/profileint.h"

#include <QFile>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace settings {

namespace {

// Never blocking (a FIFO swapped in after the check) and never taking a terminal.
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The file's bytes, empty when there is no file; nullopt (logged) when something is there
// that cannot be read as a settings file.
std::optional<QByteArray> readProfile(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return QByteArray();
        warnFailure(name, "look it up", errno);
        return std::nullopt;
    }
    // Checked before opening: opening a device can have effects of its own.
    if (!isSettingsFile(info, name))
        return std::nullopt;
    const UniqueFd file(::open(name.constData(), O_RDONLY | OpenFlags));
    if (!file.valid()) {
        warnFailure(name, "open it", errno);
        return std::nullopt;
    }
    if (::fstat(file.get(), &info) != 0) {
        warnFailure(name, "check it", errno);
        return std::nullopt;
    }
    return readWholeFile(file.get(), info, name);
}

QByteArray utf8(const QString &text) {
    return text.toUtf8();
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

QList<std::optional<qint32>> ProfileFile::readIntegers(const QList<IniKey> &keys) const {
    QList<std::optional<qint32>> result(keys.size());
    try {
        const std::optional<QByteArray> bytes = readProfile(m_path);
        if (!bytes)
            return result;
        const QList<std::optional<QByteArray>> texts = IniDocument(*bytes).values(keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (texts[i])
                result[i] = parseProfileInt(*texts[i]);
        }
    } catch (const std::exception &error) {
        // Out of memory, or no Windows-1251 converter: the defaults stand.
        qWarning("Settings file %s: cannot read it: %s", utf8(m_path).constData(), error.what());
        result.fill(std::nullopt);
    }
    return result;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
    return readIntegers({{section, key}}).front().value_or(defaultValue);
}

bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeInteger(const QString &section, const QString &key, int value) {
    writeValue(section, key, QByteArray::number(value));
}

void ProfileFile::writeBool(const QString &section, const QString &key, bool value) {
    writeValue(section, key, value ? "1" : "0");
}

void ProfileFile::writeValue(const QString &section, const QString &key, QByteArrayView value) {
    bool written = false;
    try {
        written = tryWriteValue(section, key, value);
    } catch (const std::exception &error) {
        // Out of memory or no Windows-1251 converter: the value is not stored all the same.
        qWarning("Settings file %s: cannot write %s: %s", utf8(m_path).constData(),
                 utf8(key).constData(), error.what());
    }
    if (!written)
        throw WriteError(("Unable to write to " + m_path).toStdString());
}

bool ProfileFile::tryWriteValue(const QString &section, const QString &key, QByteArrayView value) {
    const std::optional<QByteArray> target = resolveWriteTarget(QFile::encodeName(m_path));
    if (!target)
        return false;

    // Read and write through one descriptor, so that an in-place rewrite changes the very
    // file that was read. An unreadable file is not replaced by a fresh one: that would lose
    // its other lines; nor is a read-only one.
    struct stat info {};
    UniqueFd file;
    QByteArray before;
    if (::stat(target->constData(), &info) == 0) {
        if (!isSettingsFile(info, *target))
            return false;
        // The path is resolved already: a link there now was put in meanwhile.
        file.reset(::open(target->constData(), O_RDWR | O_NOFOLLOW | OpenFlags));
        if (!file.valid()) {
            warnFailure(*target, "open it for reading and writing", errno);
            return false;
        }
        if (::fstat(file.get(), &info) != 0) {
            warnFailure(*target, "check it", errno);
            return false;
        }
        std::optional<QByteArray> bytes = readWholeFile(file.get(), info, *target);
        if (!bytes)
            return false;
        before = std::move(*bytes);
    } else if (errno != ENOENT) {
        warnFailure(*target, "look it up", errno);
        return false;
    }

    IniDocument document(before);
    if (!document.setValue(section, key, value)) {
        qWarning("Settings file %s: [%s] %s cannot be written as a key", target->constData(),
                 utf8(section).constData(), utf8(key).constData());
        return false;
    }
    switch (replaceFile(*target, document.bytes(), file.valid() ? &info : nullptr)) {
    case ReplaceResult::Replaced:
        return true;
    case ReplaceResult::Failed:
        return false;
    case ReplaceResult::NotHere:
        break;
    }
    if (!file.valid()) {
        qWarning("Settings file %s: the folder takes no new file", target->constData());
        return false;
    }
    if (!rewriteInPlace(file.get(), *target, before, document.bytes()))
        return false;
    if (!file.close()) {
        warnFailure(*target, "close it", errno);
        return false;
    }
    return true;
}

} // namespace settings
