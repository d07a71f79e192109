// SPDX-License-Identifier: MIT
// Arbitrary bytes as a settings file, in memory: the six values read as the reference model
// reads them, then six values written, read back, and every line the writer does not own kept
// byte for byte. Every value-like text also goes through the integer parser against a slower
// model.

#include "common.h"
#include "reference.h"

#include "settings/inidocument.h"
#include "settings/profileint.h"

#include <QByteArrayView>

#include <set>

using reference::Kind;
using reference::Line;

namespace {

void checkInteger(std::string_view text) {
    const std::optional<qint32> got =
        settings::parseProfileInt(QByteArrayView(text.data(), qsizetype(text.size())));
    const std::optional<int32_t> expected = reference::profileInt(text);
    FUZZ_CHECK(got.has_value() == expected.has_value(), "integer accepted as the model does");
    if (got)
        FUZZ_CHECK(*got == *expected, "integer value as the model gives");
}

std::string valueText(const fuzz::Setting &setting, int32_t value) {
    if (setting.isBool)
        return value ? "1" : "0";
    return std::to_string(value);
}

// An existing key line after the writer replaced its value: only the value between the blanks
// changes.
std::string replacedValue(std::string_view old, const std::string &value, std::string_view now) {
    const reference::Parsed p = reference::parseLine(old);
    size_t begin = p.valueBegin, end = p.valueEnd;
    if (begin == end) {
        // Only blanks after the "=": the value may go anywhere among them.
        begin = p.equals + 1;
        while (begin < old.size() && begin < now.size() && reference::isBlank(now[begin]))
            ++begin;
        end = begin;
    }
    std::string expected(old.substr(0, begin));
    expected += value;
    expected += old.substr(end);
    return expected;
}

std::string_view lineEnd(const Line &line) {
    return line.raw.substr(line.text.size());
}

std::string_view view(const QByteArray &bytes) {
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto &list = fuzz::settingsList();
    const auto &names = fuzz::nameMatcher();
    const std::string_view before(reinterpret_cast<const char *>(data), size);
    const reference::Document old(before);

    checkInteger(before);
    for (size_t j = 0; j < old.lines.size(); ++j) {
        const reference::Parsed &p = old.parsed[j];
        if (p.kind != Kind::Key)
            continue;
        checkInteger(old.lines[j].text.substr(p.equals + 1));
        checkInteger(reference::valueOf(old.lines[j], p));
    }

    settings::IniDocument document(QByteArray(before.data(), qsizetype(before.size())));

    // Reading: all six in one pass, as the widget reads them, and each on its own.
    std::array<reference::Found, 6> found;
    std::array<std::optional<int32_t>, 6> current;
    const QList<std::optional<QByteArray>> all = document.values(settings::schemaKeys());
    FUZZ_CHECK(all.size() == qsizetype(list.size()), "one value per key");
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        found[i] = reference::locate(old, names, s.sectionBytes, s.keyBytes);
        const std::optional<QByteArray> value = document.value(s.section, s.key);
        FUZZ_CHECK(all[qsizetype(i)] == value, "one pass reads what a lookup of one key reads");
        FUZZ_CHECK(value.has_value() == found[i].key.has_value(),
                   "key found as the model finds it");
        if (!value)
            continue;
        const size_t j = *found[i].key;
        FUZZ_CHECK(view(*value) == reference::valueOf(old.lines[j], old.parsed[j]),
                   "value read as the model reads it");
        current[i] = settings::parseProfileInt(*value);
    }

    // Writing, in the widget's order.
    fuzz::ValueSource source(data, size);
    std::array<std::string, 6> written;
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        const int32_t value = s.isBool ? source.boolean() : source.integer(current[i]);
        written[i] = valueText(s, value);
        FUZZ_CHECK(document.setValue(s.section, s.key, QByteArray::fromStdString(written[i])),
                   "value accepted");
    }

    const QByteArray afterBytes = document.bytes();
    const std::string_view after = view(afterBytes);
    const reference::Document now(after);

    // Every value reads back, by the real reader, the model and the integer parser.
    std::set<size_t> ownedBefore, ownedAfter, added;
    std::array<reference::Found, 6> foundAfter;
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        const std::optional<QByteArray> value = document.value(s.section, s.key);
        FUZZ_CHECK(value && view(*value) == written[i], "value reads back");
        const std::optional<qint32> parsed = settings::parseProfileInt(*value);
        FUZZ_CHECK(parsed && std::to_string(*parsed) == written[i], "written integer parses back");
        foundAfter[i] = reference::locate(now, names, s.sectionBytes, s.keyBytes);
        FUZZ_CHECK(foundAfter[i].key.has_value(), "model finds the written key");
        const size_t k = *foundAfter[i].key;
        FUZZ_CHECK(reference::valueOf(now.lines[k], now.parsed[k]) == written[i],
                   "model reads the written value");

        ownedAfter.insert(k);
        if (found[i].key) {
            const size_t j = *found[i].key;
            ownedBefore.insert(j);
            FUZZ_CHECK(now.lines[k].text ==
                           replacedValue(old.lines[j].text, written[i], now.lines[k].text),
                       "existing key line changes only in its value");
            const bool endAdded = !old.lines[j].hasEnd && lineEnd(now.lines[k]) == "\r\n";
            FUZZ_CHECK(lineEnd(now.lines[k]) == lineEnd(old.lines[j]) || endAdded,
                       "key line keeps its line end");
        } else {
            added.insert(k);
            FUZZ_CHECK(now.lines[k].raw == s.keyBytes + "=" + written[i] + "\r\n",
                       "new key line is key=value CR LF");
        }
        if (!found[i].section) {
            const size_t header = *foundAfter[i].section;
            ownedAfter.insert(header);
            added.insert(header);
            FUZZ_CHECK(now.lines[header].raw == "[" + s.sectionBytes + "]\r\n",
                       "new section line is [name] CR LF");
        }
    }

    // New keys follow the last non-blank line of their section, so only blank lines follow
    // them before the next section; new sections end the file.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!found[i].key) {
            FUZZ_CHECK(now.parsed[*foundAfter[i].key - 1].kind != Kind::Blank,
                       "new key right after a non-blank line");
            for (size_t j = *foundAfter[i].key + 1; j < now.lines.size(); ++j) {
                const Kind kind = now.parsed[j].kind;
                if (kind == Kind::Section)
                    break;
                FUZZ_CHECK(kind == Kind::Blank || added.count(j), "new key ends its section");
            }
        }
        if (!found[i].section) {
            for (size_t j = *foundAfter[i].section; j < now.lines.size(); ++j)
                FUZZ_CHECK(added.count(j), "new section ends the file");
        }
    }

    // Every other line stays, byte for byte and in order; the last one may gain a line end.
    std::vector<const Line *> keptBefore, keptAfter;
    for (size_t j = 0; j < old.lines.size(); ++j)
        if (!ownedBefore.count(j))
            keptBefore.push_back(&old.lines[j]);
    for (size_t j = 0; j < now.lines.size(); ++j)
        if (!ownedAfter.count(j))
            keptAfter.push_back(&now.lines[j]);
    FUZZ_CHECK(keptBefore.size() == keptAfter.size(), "writer neither drops nor adds lines");
    for (size_t j = 0; j < keptBefore.size(); ++j) {
        const Line &was = *keptBefore[j];
        const Line &is = *keptAfter[j];
        const bool endAdded = !was.hasEnd && is.text == was.raw && lineEnd(is) == "\r\n";
        FUZZ_CHECK(is.raw == was.raw || endAdded, "unowned line kept byte for byte");
    }

    if (before.empty()) {
        const auto &l = list;
        const std::string fresh = "[" + l[0].sectionBytes + "]\r\n" + "Top=" + written[0] +
                                  "\r\nLeft=" + written[1] + "\r\nWidth=" + written[2] +
                                  "\r\nHeight=" + written[3] + "\r\n[" + l[4].sectionBytes +
                                  "]\r\nOnTop=" + written[4] + "\r\n[" + l[5].sectionBytes +
                                  "]\r\nSnap=" + written[5] + "\r\n";
        FUZZ_CHECK(after == fresh, "fresh file is the nine lines");
    }
    return 0;
}
