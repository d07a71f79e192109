// SPDX-License-Identifier: MIT
#include "settings/cp1251.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <iconv.h>

namespace settings {

namespace {

constexpr const char *cp1251Name = "WINDOWS-1251";
// QString's code units in memory order; plain "UTF-16" would expect or write a byte order mark.
constexpr const char *utf16Name =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as iconv can; returns false at input it cannot convert, leaving the
    // pointers there.
    bool convert(char *&in, size_t &inLeft, char *&out, size_t &outLeft) {
        if (iconv(m_cd, &in, &inLeft, &out, &outLeft) != size_t(-1))
            return true;
        if (errno == E2BIG) // the output is sized for the worst case
            throw std::runtime_error("iconv output overflow");
        return false;
    }

private:
    iconv_t m_cd;
};

} // namespace

QString fromCp1251(QByteArrayView bytes) {
    Converter converter(utf16Name, cp1251Name);
    // One UTF-16 code unit per byte.
    QString text(bytes.size(), Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *out = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(text.size()) * sizeof(char16_t);
    while (inLeft > 0 && !converter.convert(in, inLeft, out, outLeft)) {
        const char16_t replacement = QChar::ReplacementCharacter;
        std::memcpy(out, &replacement, sizeof replacement);
        out += sizeof replacement;
        outLeft -= sizeof replacement;
        ++in;
        --inLeft;
    }
    text.truncate((out - reinterpret_cast<char *>(text.data())) / qsizetype(sizeof(char16_t)));
    return text;
}

QByteArray toCp1251(const QString &text) {
    Converter converter(cp1251Name, utf16Name);
    // At most one byte per UTF-16 code unit.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.constData()));
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    char *out = bytes.data();
    size_t outLeft = size_t(bytes.size());
    while (inLeft > 0 && !converter.convert(in, inLeft, out, outLeft)) {
        const auto *at = reinterpret_cast<const char16_t *>(in);
        const bool pair = inLeft >= 2 * sizeof(char16_t) && QChar::isHighSurrogate(at[0]) &&
                          QChar::isLowSurrogate(at[1]);
        const size_t skipped = (pair ? 2 : 1) * sizeof(char16_t);
        *out++ = '?';
        --outLeft;
        in += skipped;
        inLeft -= skipped;
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace settings
