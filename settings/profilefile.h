#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace settings {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One INI settings file on disk (see IniDocument for the format). Nothing is cached: every
// call opens, uses and releases the file.
class ProfileFile {
public:
    // path is the full path; it appears as given in WriteError's text.
    explicit ProfileFile(QString path);

    const QString &path() const { return m_path; }

    // Never throw: a missing or unreadable file, a folder or other non-file at the path, a
    // link loop, a missing key or a malformed number all give the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Read the file afresh, change one value and replace the whole file atomically through a
    // temporary file in the same folder, keeping its permissions. A symbolic link is written
    // through to its target. Only when the folder takes no new file is an existing writable
    // file rewritten in place. A file that exists but cannot be read is left alone.
    // Throw WriteError("Unable to write to <path>") when the value cannot be stored.
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    void writeValue(const QString &section, const QString &key, QByteArrayView value);
    bool tryWriteValue(const QString &section, const QString &key, QByteArrayView value);

    QString m_path;
};

} // namespace settings
