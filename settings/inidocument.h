// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace settings {

// A key by its section and its name.
struct IniKey {
    QString section;
    QString key;
};

// The bytes of a Windows-1251 INI file, read and changed the way the Windows private profile
// functions do it.
//
// Reading:
// - A line ends at LF; a CR right before the LF belongs to the line end.
// - "[name]" opens a section; the name runs to the line's last "]".
// - "key=value" sets a key; the key runs to the first "=".
// - Blanks (space, tab, CR, VT, FF) around section names, keys and values are dropped, and so
//   is one pair of matching quotes (" or ') enclosing a value. A value is cut to
//   MaxValueLength characters, as a 2048-byte Windows buffer would.
// - A line whose first non-blank character is ";" is a comment; other lines without "=" and
//   key lines before the first section count for nothing.
// - Names match without regard to letter case, Cyrillic included. Only the first section of
//   a name is looked at, and in it only the first key of a name.
// - Every byte value is plain text, NUL included.
//
// Writing changes one value and leaves every other byte, line ends included:
// - An existing key keeps its line; only the value text between the blanks is replaced.
// - A new key goes after the last non-blank line of its section, a new section at the end of
//   the file. New lines end CR LF; a last line without a line end gets CR LF first.
// - A value that reading would change (outer blanks, enclosing quotes) is written in quotes.
//
// Every call is a single pass over the bytes, whatever the number of keys.
class IniDocument {
public:
    static constexpr qsizetype MaxValueLength = 2047;

    IniDocument() = default;
    explicit IniDocument(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray &bytes() const { return m_bytes; }

    // The value's Windows-1251 text; nullopt when the section or key is missing.
    std::optional<QByteArray> value(const QString &section, const QString &key) const;
    // The values of several keys, as value() gives each, from one pass over the bytes.
    QList<std::optional<QByteArray>> values(const QList<IniKey> &keys) const;

    // Returns false, changing nothing, for names and values that would not read back as
    // given: line breaks anywhere; blanks around a name; a key that is empty, holds "=" or
    // starts with ";" or "[".
    bool setValue(const QString &section, const QString &key, QByteArrayView value);

private:
    QByteArray m_bytes;
};

} // namespace settings
