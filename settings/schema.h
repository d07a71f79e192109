// SPDX-License-Identifier: MIT
#pragma once

#include "settings/inidocument.h"

#include <QList>
#include <QStringView>

#include <array>
#include <cstddef>

namespace settings {

// The six values the settings file keeps, each once, in the order the widget reads and writes
// them.
enum class Setting { Top, Left, Width, Height, OnTop, Snap };

enum class SettingKind { Integer, Boolean };

struct SettingEntry {
    Setting id;
    QStringView section;
    QStringView key;
    SettingKind kind;
    int designValue; // the widget's design state; booleans as 1 or 0
};

inline constexpr QStringView PlacementSection = u"Розміщення вікна";
inline constexpr QStringView OnTopSection = u"Збереження параметрів: Відображати поверх вікон";
inline constexpr QStringView SnapSection = u"Збереження параметрів: Захват вікна до екрану";

inline constexpr std::array<SettingEntry, 6> Schema{{
    {Setting::Top, PlacementSection, u"Top", SettingKind::Integer, 428},
    {Setting::Left, PlacementSection, u"Left", SettingKind::Integer, 524},
    {Setting::Width, PlacementSection, u"Width", SettingKind::Integer, 115},
    {Setting::Height, PlacementSection, u"Height", SettingKind::Integer, 117},
    {Setting::OnTop, OnTopSection, u"OnTop", SettingKind::Boolean, 1},
    {Setting::Snap, SnapSection, u"Snap", SettingKind::Boolean, 0},
}};

constexpr bool schemaInIdOrder() {
    for (std::size_t i = 0; i < Schema.size(); ++i) {
        if (std::size_t(Schema[i].id) != i)
            return false;
    }
    return true;
}
static_assert(schemaInIdOrder(), "Schema[i].id == Setting(i)");

// Schema's keys in its order, to read them all at once.
inline QList<IniKey> schemaKeys() {
    QList<IniKey> keys;
    for (const SettingEntry &entry : Schema)
        keys.append({entry.section.toString(), entry.key.toString()});
    return keys;
}

} // namespace settings
