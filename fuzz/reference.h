// SPDX-License-Identifier: MIT
#pragma once

// Slow, independent models of the settings file rules, for the fuzzers to check the real code
// against. Plain standard-library code on purpose, so that it shares no logic with settings/.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace reference {

inline std::string toStd(const QByteArray &bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The integer rules, through strtoll/strtoull once the form has been checked by hand.
inline std::optional<int32_t> profileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view body = text.substr(i);
    bool hex = false;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (body.substr(0, prefix.size()) == prefix) {
            hex = true;
            body.remove_prefix(prefix.size());
            break;
        }
    }
    if (body.empty())
        return std::nullopt;
    for (char c : body) {
        const bool decimal = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(hex && letter))
            return std::nullopt;
    }
    const std::string digits(body);
    char *end = nullptr;
    errno = 0;
    if (!hex) {
        const std::string signedDigits = negative ? "-" + digits : digits;
        const long long value = std::strtoll(signedDigits.c_str(), &end, 10);
        if (errno == ERANGE || *end != '\0')
            return std::nullopt;
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return int32_t(value);
    }
    const unsigned long long bits = std::strtoull(digits.c_str(), &end, 16);
    if (errno == ERANGE || *end != '\0' || bits > 0xFFFFFFFFull)
        return std::nullopt;
    int64_t value = bits >= 0x80000000ull ? int64_t(bits) - (int64_t(1) << 32) : int64_t(bits);
    if (negative)
        value = -value;
    if (value == (int64_t(1) << 31)) // -INT32_MIN wraps back to itself
        value = INT32_MIN;
    return int32_t(value);
}

struct Line {
    std::string_view raw;  // with its line end
    std::string_view text; // without it
    bool hasEnd = false;
};

inline std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t lf = bytes.find('\n', pos);
        Line line;
        line.hasEnd = lf != std::string_view::npos;
        const size_t next = line.hasEnd ? lf + 1 : bytes.size();
        line.raw = bytes.substr(pos, next - pos);
        line.text = line.raw;
        if (line.hasEnd) {
            line.text.remove_suffix(1);
            if (!line.text.empty() && line.text.back() == '\r')
                line.text.remove_suffix(1);
        }
        lines.push_back(line);
        pos = next;
    }
    return lines;
}

inline bool isBlank(char c) {
    return std::string_view(" \t\r\v\f").find(c) != std::string_view::npos;
}

// [first, last) of s without the blanks around it.
inline std::pair<size_t, size_t> strip(std::string_view s, size_t first, size_t last) {
    while (first < last && isBlank(s[first]))
        ++first;
    while (last > first && isBlank(s[last - 1]))
        --last;
    return {first, last};
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    size_t equals = 0;                   // key lines: where the "=" is in the text
    size_t valueBegin = 0, valueEnd = 0; // key lines: the value without blanks, in the text
};

inline Parsed parseLine(std::string_view text) {
    Parsed p;
    const auto [b, e] = strip(text, 0, text.size());
    if (b == e) {
        p.kind = Kind::Blank;
        return p;
    }
    if (text[b] == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (text[b] == '[') {
        size_t close = std::string_view::npos;
        for (size_t i = b + 1; i < e; ++i)
            if (text[i] == ']')
                close = i;
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            const auto [nb, ne] = strip(text, b + 1, close);
            p.name = text.substr(nb, ne - nb);
        }
        return p;
    }
    size_t eq = std::string_view::npos;
    for (size_t i = b; i < e && eq == std::string_view::npos; ++i)
        if (text[i] == '=')
            eq = i;
    if (eq == std::string_view::npos)
        return p;
    const auto [kb, ke] = strip(text, b, eq);
    if (kb == ke)
        return p;
    p.kind = Kind::Key;
    p.name = text.substr(kb, ke - kb);
    p.equals = eq;
    std::tie(p.valueBegin, p.valueEnd) = strip(text, eq + 1, e);
    return p;
}

// Case folding through Unicode rather than through bytes.
class NameMatcher {
public:
    explicit NameMatcher(const QString &byteToChar) {
        for (int b = 0; b < 256; ++b)
            m_lower[b] = byteToChar.at(b).toLower().unicode();
    }
    bool same(std::string_view a, std::string_view b) const {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (m_lower[uint8_t(a[i])] != m_lower[uint8_t(b[i])])
                return false;
        return true;
    }

private:
    std::array<char16_t, 256> m_lower{};
};

// The lines of a file, parsed once.
struct Document {
    explicit Document(std::string_view bytes) : lines(splitLines(bytes)) {
        parsed.reserve(lines.size());
        for (const Line &line : lines)
            parsed.push_back(parseLine(line.text));
    }
    std::vector<Line> lines;
    std::vector<Parsed> parsed;
};

struct Found {
    std::optional<size_t> section;    // line of the first section of the name
    std::optional<size_t> key;        // line of the first key of the name in it
    std::optional<size_t> lastFilled; // last non-blank line of that section
};

inline Found locate(const Document &doc, const NameMatcher &names, std::string_view section,
                    std::string_view key) {
    Found found;
    for (size_t i = 0; i < doc.parsed.size(); ++i) {
        const Parsed &p = doc.parsed[i];
        if (!found.section) {
            if (p.kind == Kind::Section && names.same(p.name, section))
                found.section = found.lastFilled = i;
            continue;
        }
        if (p.kind == Kind::Section)
            break;
        if (p.kind == Kind::Blank)
            continue;
        found.lastFilled = i;
        if (p.kind == Kind::Key && names.same(p.name, key)) {
            found.key = i;
            break;
        }
    }
    return found;
}

constexpr size_t MaxValueLength = 2047;

// A key line's value as a reader sees it.
inline std::string_view valueOf(const Line &line, const Parsed &p) {
    std::string_view value = line.text.substr(p.valueBegin, p.valueEnd - p.valueBegin);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value.substr(0, MaxValueLength);
}

} // namespace reference
