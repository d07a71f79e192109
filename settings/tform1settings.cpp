// SPDX-License-Identifier: MIT
#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "settings/profilefile.h"
#include "settings/schema.h"
#include "widget/tform1.h"

namespace {

using settings::Schema;
using settings::Setting;

static_assert(Schema[std::size_t(Setting::Top)].designValue == TForm1::DesignPosition.y());
static_assert(Schema[std::size_t(Setting::Left)].designValue == TForm1::DesignPosition.x());
static_assert(Schema[std::size_t(Setting::Width)].designValue == TForm1::DesignSize.width());
static_assert(Schema[std::size_t(Setting::Height)].designValue == TForm1::DesignSize.height());

// X11 carries positions as 16-bit signed and sizes as 16-bit unsigned
// numbers; anything outside would wrap around to some other place.
constexpr int MaxExtent = 32767;

int toCoordinate(int value) {
    return std::clamp(value, -32768, MaxExtent);
}

// The bounding box of all monitors. A window larger than that only costs
// memory and time: 32767 by 32767 pixels took gigabytes.
QSize desktopSize() {
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop.isEmpty() ? QSize(MaxExtent, MaxExtent) : desktop.size();
}

int toExtent(int value, int desktopExtent) {
    return std::clamp(value, 1, std::clamp(desktopExtent, 1, MaxExtent));
}

} // namespace

// The file is read once; then each value, with the current one as its
// default, is applied at once, in the schema's order. Positions are not
// checked against the screen.
void TForm1::LoadSettings() {
    const QList<std::optional<qint32>> stored =
        settings::ProfileFile(m_settingsPath, m_shownSettingsPath)
            .readIntegers(settings::schemaKeys());
    const QSize desktop = desktopSize();
    for (std::size_t i = 0; i < Schema.size(); ++i) {
        const Setting id = Schema[i].id;
        const int value = stored[qsizetype(i)].value_or(currentSetting(id));
        switch (id) {
        case Setting::Top: // the window's own corner, as SaveSettings writes it
            placeAt({clientPosition().x(), toCoordinate(value)});
            break;
        case Setting::Left:
            placeAt({toCoordinate(value), clientPosition().y()});
            break;
        case Setting::Width:
            resizeTo({toExtent(value, desktop.width()), height()});
            break;
        case Setting::Height:
            resizeTo({width(), toExtent(value, desktop.height())});
            break;
        case Setting::OnTop:
            N9->setChecked(value != 0);
            N9Click();
            break;
        case Setting::Snap:
            N10->setChecked(value != 0);
            N10Click();
            break;
        }
    }
}

// A value as the window holds it now and the file stores it. The size is
// the window's own: a window manager that resized it anyway must not change
// what is stored.
int TForm1::currentSetting(settings::Setting id) const {
    switch (id) {
    case Setting::Top:
        return clientPosition().y();
    case Setting::Left:
        return clientPosition().x();
    case Setting::Width:
        return minimumWidth();
    case Setting::Height:
        return minimumHeight();
    case Setting::OnTop:
        return N9->isChecked() ? 1 : 0;
    case Setting::Snap:
        return N10->isChecked() ? 1 : 0;
    }
    return 0;
}

void TForm1::SaveSettings() {
    syncPositionFromServer();
    writeSettings(settings::InteractiveLockWait);
}

// Values go to the file one by one, so those written before a failure stay.
void TForm1::writeSettings(std::chrono::milliseconds) {
    settings::ProfileFile file(m_settingsPath, m_shownSettingsPath);
    for (const settings::SettingEntry &entry : Schema) {
        const QString section = entry.section.toString();
        const QString key = entry.key.toString();
        const int value = currentSetting(entry.id);
        if (entry.kind == settings::SettingKind::Boolean)
            file.writeBool(section, key, value != 0);
        else
            file.writeInteger(section, key, value);
    }
}
