// SPDX-License-Identifier: MIT
#include "settings/inidocument.h"

#include "settings/cp1251.h"

#include <QChar>

#include <array>
#include <vector>

namespace settings {

namespace {

using FoldTable = std::array<uchar, 256>;

// LF is missing from the set because lines are cut at LF before anything is trimmed; a CR that
// lineAt left in the text is dropped here as a blank.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Half-open byte range [begin, end) in the document.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// A span of nothing but blanks comes back empty rather than reversed, since both loops stop where
// begin meets end.
Span trimmed(QByteArrayView bytes, Span span) {
    while (span.begin < span.end && isBlank(bytes[span.begin]))
        ++span.begin;
    while (span.end > span.begin && isBlank(bytes[span.end - 1]))
        --span.end;
    return span;
}

QByteArrayView view(QByteArrayView bytes, Span span) {
    return bytes.sliced(span.begin, span.end - span.begin);
}

// The offsets count from the start of the document, not of the line, so a caller can cut the
// document at them directly.
struct Line {
    Span text;           // without the line end
    qsizetype next = 0;  // start of the following line
    bool hasEnd = false; // ended by LF rather than by the end of the file
};

// For "a=1\r\nb" from 0, the LF is at 4, so text is {0, 3} and next is 5. Without an LF, next is
// the document's size, which ends the callers' loops.
Line lineAt(QByteArrayView bytes, qsizetype begin) {
    Line line;
    const qsizetype lf = bytes.indexOf('\n', begin);
    line.hasEnd = lf >= 0;
    line.next = line.hasEnd ? lf + 1 : bytes.size();
    qsizetype end = line.hasEnd ? lf : bytes.size();
    // On an empty line the byte before end belongs to the previous line, or lies before the
    // document; end > begin keeps it from being looked at.
    if (line.hasEnd && end > begin && bytes[end - 1] == '\r')
        --end;
    line.text = {begin, end};
    return line;
}

// Other covers lines without "=", lines with nothing before the "=", and a "[" without a "]". They
// set nothing, yet locate still counts them as filled.
enum class Kind { Blank, Comment, Section, Key, Other };

struct Entry {
    Kind kind = Kind::Other;
    Span name;  // section name or key
    Span value; // key lines: the value between the blanks, quotes included
};

// Positions found in the trimmed line are shifted by content.begin to become document offsets. For
// "a = 5" at the start of the document, equals is 2, the name {0, 1} and the value {4, 5}.
Entry parse(QByteArrayView bytes, Span text) {
    Entry entry;
    const Span content = trimmed(bytes, text);
    if (content.begin == content.end) {
        entry.kind = Kind::Blank;
        return entry;
    }
    const QByteArrayView line = view(bytes, content);
    if (line.front() == ';') {
        entry.kind = Kind::Comment;
        return entry;
    }
    if (line.front() == '[') {
        const qsizetype close = line.lastIndexOf(']');
        // A "[" line without "]" stays Other even if it holds "=", so it never becomes a key.
        if (close > 0) {
            entry.kind = Kind::Section;
            entry.name = trimmed(bytes, {content.begin + 1, content.begin + close});
        }
        return entry;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return entry;
    entry.name = trimmed(bytes, {content.begin, content.begin + equals});
    if (entry.name.begin == entry.name.end)
        return entry;
    entry.kind = Kind::Key;
    const qsizetype afterEquals = content.begin + equals + 1;
    entry.value = trimmed(bytes, {afterEquals, content.end});
    if (entry.value.begin == entry.value.end)
        entry.value = {afterEquals, afterEquals}; // a new value goes right after the "="
    return entry;
}

// Maps each Windows-1251 byte to its lower-case letter's byte, or to itself.
FoldTable makeFoldTable() {
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    // Going through Unicode lets QChar fold Cyrillic as well as Latin: byte 0xC0 becomes a capital
    // А, then a small а, which is byte 0xE0.
    const QString letters = fromCp1251(all); // one character per byte
    QString lower = letters;
    for (QChar &c : lower)
        c = c.toLower();
    const QByteArray lowerBytes = toCp1251(lower); // one byte per character, '?' if unmapped
    // Checked once, outside the loop: g++ 14 takes the check inside for a store past the table.
    const bool whole = lowerBytes.size() == 256;
    FoldTable table{};
    for (int b = 0; b < 256; ++b) {
        // A "?" that did not come from a real "?" marks a lower-case letter the code page lacks;
        // such a byte keeps its own value, or it would match "?" in names. If the sizes differ,
        // the whole table maps bytes to themselves.
        const bool mapped = whole && (lowerBytes[b] != '?' || lower[b] == u'?');
        table[b] = mapped ? uchar(lowerBytes[b]) : uchar(b);
    }
    return table;
}

// Folding goes byte by byte and keeps the length, so names of different sizes cannot match. The
// table is built on the first call only. Indexing needs uchar, as a plain char may be negative
// from 0x80 up.
bool sameName(QByteArrayView a, QByteArrayView b) {
    static const FoldTable fold = makeFoldTable();
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold[uchar(a[i])] != fold[uchar(b[i])])
            return false;
    }
    return true;
}

// key means something only with keyFound, and lastFilled only with sectionFound.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Entry key;
    Line lastFilled; // last non-blank line of the section, its header at least
};

// One pass: stops at the key, or where the first section of that name ends.
Location locate(QByteArrayView bytes, QByteArrayView section, QByteArrayView key) {
    Location found;
    bool inSection = false;
    for (qsizetype pos = 0; pos < bytes.size();) {
        const Line line = lineAt(bytes, pos);
        pos = line.next;
        const Entry entry = parse(bytes, line.text);
        if (entry.kind == Kind::Section) {
            // Any further header ends the search, even one repeating the name, just as values()
            // does; otherwise a key could be written where no read finds it.
            if (inSection)
                break;
            inSection = sameName(view(bytes, entry.name), section);
            if (inSection) {
                found.sectionFound = true;
                found.lastFilled = line;
            }
            continue;
        }
        if (!inSection || entry.kind == Kind::Blank)
            continue;
        // Comments and meaningless lines move this on too, but blank ones do not. In
        // "[A]\r\nx=1\r\n\r\n[B]" a new key for A goes in at offset 10, ahead of the blank line
        // before [B].
        found.lastFilled = line;
        if (entry.kind == Kind::Key && sameName(view(bytes, entry.name), key)) {
            found.keyFound = true;
            found.key = entry;
            break;
        }
    }
    return found;
}

// Needs two characters, so a lone quote stays as it is, while a bare pair gives an empty value.
QByteArrayView unquoted(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool hasLineBreak(QByteArrayView text) {
    return text.contains('\n') || text.contains('\r');
}

bool hasOuterBlank(QByteArrayView text) {
    return !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
}

// An empty name passes, as "[]" reads back as one, and so does a name holding "]", because parse
// goes by the last "]".
bool isWritableSection(QByteArrayView name) {
    return !hasLineBreak(name) && !hasOuterBlank(name);
}

bool isWritableKey(QByteArrayView name) {
    return !name.isEmpty() && !hasLineBreak(name) && !hasOuterBlank(name) && !name.contains('=') &&
           name.front() != ';' && name.front() != '[';
}

// The value as it must be written to read back unchanged.
QByteArray storedForm(QByteArrayView value) {
    // A value that already has enclosing quotes gets a second pair, since reading strips just one:
    // "5" with its quotes is stored as ""5"". Quotes inside are not escaped; reading leaves them
    // alone.
    if (hasOuterBlank(value) || unquoted(value).size() != value.size())
        return '"' + value.toByteArray() + '"';
    return value.toByteArray();
}

} // namespace

std::optional<QByteArray> IniDocument::value(const QString &section, const QString &key) const {
    return values({{section, key}}).front();
}

QList<std::optional<QByteArray>> IniDocument::values(const QList<IniKey> &keys) const {
    // Each wanted key moves forward only, from Before to Inside to Done, and keeps its own state,
    // so the same key asked for twice is answered twice.
    enum class State { Before, Inside, Done };
    struct Wanted {
        QByteArray section;
        QByteArray key;
        State state = State::Before;
    };
    std::vector<Wanted> wanted;
    wanted.reserve(size_t(keys.size()));
    for (const IniKey &k : keys)
        wanted.push_back({toCp1251(k.section), toCp1251(k.key)});

    QList<std::optional<QByteArray>> found(keys.size());
    // Drops by one whenever a key becomes Done, found or not; at zero the rest of the document is
    // not read.
    qsizetype open = keys.size(); // keys whose value may still come
    const QByteArrayView bytes = m_bytes;
    for (qsizetype pos = 0; pos < bytes.size() && open > 0;) {
        const Line line = lineAt(bytes, pos);
        pos = line.next;
        const Entry entry = parse(bytes, line.text);
        if (entry.kind == Kind::Section) {
            // Only the first section of a name counts: leaving it ends the search.
            const QByteArrayView name = view(bytes, entry.name);
            for (Wanted &w : wanted) {
                if (w.state == State::Inside) {
                    w.state = State::Done;
                    --open;
                } else if (w.state == State::Before && sameName(name, w.section)) {
                    w.state = State::Inside;
                }
            }
            continue;
        }
        if (entry.kind != Kind::Key)
            continue;
        const QByteArrayView name = view(bytes, entry.name);
        for (size_t i = 0; i < wanted.size(); ++i) {
            Wanted &w = wanted[i];
            if (w.state != State::Inside || !sameName(name, w.key))
                continue;
            const QByteArrayView text = unquoted(view(bytes, entry.value));
            // The cut comes after the quotes are gone, so they do not count towards the limit. A
            // key with nothing after "=" gives an empty array, not nullopt.
            found[qsizetype(i)] = text.first(qMin(text.size(), MaxValueLength)).toByteArray();
            w.state = State::Done;
            --open;
        }
    }
    return found;
}

bool IniDocument::setValue(const QString &section, const QString &key, QByteArrayView value) {
    const QByteArray sectionName = toCp1251(section);
    const QByteArray keyName = toCp1251(key);
    if (!isWritableSection(sectionName) || !isWritableKey(keyName) || hasLineBreak(value))
        return false;
    const QByteArray stored = storedForm(value);
    const Location found = locate(m_bytes, sectionName, keyName);

    const QByteArrayView bytes = m_bytes;
    QByteArray result;
    if (found.keyFound) {
        // Only this span changes: setting "a = 5\r\n" to 12 keeps "a = " and the line end, and
        // puts "12" where {4, 5} was.
        const Span old = found.key.value;
        result.reserve(bytes.size() - (old.end - old.begin) + stored.size());
        result.append(bytes.first(old.begin)).append(stored).append(bytes.sliced(old.end));
    } else {
        const QByteArray keyLine = keyName + '=' + stored + "\r\n";
        const qsizetype at = found.sectionFound ? found.lastFilled.next : bytes.size();
        // Without this, the new text would be glued to an unfinished last line. An empty document
        // gets no line end, so it does not start with a blank line.
        const bool needsLineEnd = found.sectionFound ? !found.lastFilled.hasEnd
                                                     : !bytes.isEmpty() && !bytes.endsWith('\n');
        // The 6 is the most that can be added besides the names and the key line: CR LF before,
        // "[", and "]" with its CR LF.
        result.reserve(bytes.size() + sectionName.size() + keyLine.size() + 6);
        result.append(bytes.first(at));
        if (needsLineEnd)
            result.append("\r\n");
        if (!found.sectionFound)
            result.append('[').append(sectionName).append("]\r\n");
        result.append(keyLine).append(bytes.sliced(at));
    }
    // Assigned last, because bytes and the spans in found refer to the old content until here.
    m_bytes = std::move(result);
    return true;
}

} // namespace settings
