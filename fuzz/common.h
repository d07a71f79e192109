// SPDX-License-Identifier: MIT
#pragma once

// What the fuzz targets share: the six settings, check failures, values derived from input.

#include "reference.h"

#include "settings/cp1251.h"
#include "settings/schema.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

// libFuzzer's entry point, which each target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// abort() so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s) at %s:%d\n", what, #condition, __FILE__,   \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Turns the settings schema into lookup tables and the fuzz input into repeatable values.
// settingsList() and nameMatcher() each build their table on the first call and then hand out the
// same const object, so the conversions run once per process. A Setting holds both names twice, as
// QString for the settings code and as bytes for the reference model, which compares raw file
// bytes. ValueSource hashes the input into one state that each draw moves on, so the order of
// draws decides which value a setting gets.
struct Setting {
    QString section;
    QString key;
    bool isBool = false;
    int designValue = 0;
    std::string sectionBytes; // Windows-1251
    std::string keyBytes;
};

// The six values, in the order the widget reads and writes them.
inline const std::array<Setting, 6> &settingsList() {
    static const std::array<Setting, 6> list = [] {
        // The loop below runs over six entries: a shorter schema would be read past its end, and a
        // longer one would lose its tail unnoticed.
        static_assert(settings::Schema.size() == 6);
        std::array<Setting, 6> l;
        for (size_t i = 0; i < l.size(); ++i) {
            const settings::SettingEntry &entry = settings::Schema[i];
            Setting &s = l[i];
            s.section = entry.section.toString();
            s.key = entry.key.toString();
            s.isBool = entry.kind == settings::SettingKind::Boolean;
            s.designValue = entry.designValue;
            s.sectionBytes = reference::toStd(settings::toCp1251(s.section));
            s.keyBytes = reference::toStd(settings::toCp1251(s.key));
        }
        return l;
    }();
    return list;
}

inline const reference::NameMatcher &nameMatcher() {
    static const reference::NameMatcher matcher = [] {
        // Byte b sits at index b, so the converted text works as a table from byte to character.
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString chars = settings::fromCp1251(all);
        // NameMatcher looks up indexes 0 to 255, so a shorter text would be read past its end.
        FUZZ_CHECK(chars.size() == 256, "one character per Windows-1251 byte");
        return reference::NameMatcher(chars);
    }();
    return matcher;
}

// Deterministic values to write, taken from the input so that a crash replays.
class ValueSource {
public:
    ValueSource(const uint8_t *data, size_t size) {
        // Empty input skips the loop and draws from the initial state.
        for (size_t i = 0; i < size; ++i)
            m_state = (m_state ^ data[i]) * 0x100000001b3ull; // FNV-1a
    }

    int32_t integer(std::optional<int32_t> current) {
        const uint64_t r = next();
        switch (r % 5) {
        case 0:
            // The remainder is 0 to 4000, so the result runs from -2000 to 2000.
            return int32_t(int64_t((r >> 8) % 4001) - 2000);
        case 1:
            return int32_t(uint32_t(r >> 32));
        case 2: {
            static constexpr int32_t special[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX};
            return special[(r >> 8) % std::size(special)];
        }
        case 3:
            return current.value_or(0); // the value already there
        default:
            // Adding as unsigned avoids signed overflow: INT32_MAX becomes INT32_MIN.
            return current ? int32_t(uint32_t(*current) + 1u) : 7;
        }
    }

    bool boolean() { return next() & 1; }

private:
    uint64_t next() { // splitmix64
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    uint64_t m_state = 0xcbf29ce484222325ull;
};

} // namespace fuzz
