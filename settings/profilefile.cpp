#include "settings/profilefile.h"

#include "settings/inidocument.h"
#include "settings/profileint.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace settings {

namespace {

// Linux gives up on a path after as many links.
constexpr int MaxLinkDepth = 40;

// The file a write has to replace. QSaveFile follows links too, but on a loop it would replace
// the link itself with a regular file.
std::optional<QString> followLinks(QString path) {
    for (int depth = 0; depth <= MaxLinkDepth; ++depth) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
        if (path.isEmpty())
            return std::nullopt;
    }
    return std::nullopt;
}

// The file's bytes, empty when there is no file; nullopt when something is there that cannot
// be read as a file.
std::optional<QByteArray> readProfile(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    // Checked before opening: opening a FIFO would block.
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
    try {
        const std::optional<QByteArray> bytes = readProfile(m_path);
        if (!bytes)
            return defaultValue;
        const std::optional<QByteArray> text = IniDocument(*bytes).value(section, key);
        if (!text)
            return defaultValue;
        return parseProfileInt(*text).value_or(defaultValue);
    } catch (...) {
        return defaultValue;
    }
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
    } catch (const std::exception &) {
        // Out of memory or no iconv converter: the value is not stored all the same.
    }
    if (!written)
        throw WriteError(("Unable to write to " + m_path).toStdString());
}

bool ProfileFile::tryWriteValue(const QString &section, const QString &key, QByteArrayView value) {
    const std::optional<QString> target = followLinks(m_path);
    if (!target)
        return false;
    // An unreadable file is not replaced by a fresh one: that would lose its other lines.
    std::optional<QByteArray> bytes = readProfile(*target);
    if (!bytes)
        return false;
    IniDocument document(std::move(*bytes));
    if (!document.setValue(section, key, value))
        return false;

    QSaveFile file(*target);
    // In a folder that takes no new file, rewrite the existing file in place; not atomic, but
    // the only way to store the value there.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(document.bytes()) != document.bytes().size())
        return false; // the destructor discards the temporary file
    return file.commit();
}

} // namespace settings
