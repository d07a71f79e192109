#include <QAction>

#include "settings/profilefile.h"
#include "widget/tform1.h"

namespace {

const QString PlacementSection = QStringLiteral("Розміщення вікна");
const QString OnTopSection = QStringLiteral("Збереження параметрів: Відображати поверх вікон");
const QString SnapSection = QStringLiteral("Збереження параметрів: Захват вікна до екрану");

// X11 carries positions as 16-bit signed and sizes as 16-bit unsigned
// numbers; anything outside would wrap around to some other place.
int toCoordinate(int value) {
    return std::clamp(value, -32768, 32767);
}

int toExtent(int value) {
    return std::clamp(value, 1, 32767);
}

} // namespace

// Each value is read with the current one as its default and applied at
// once; nothing is checked against the screen.
void TForm1::LoadSettings() {
    const settings::ProfileFile file(m_settingsPath);
    // Top and Left are the window's own corner, as SaveSettings writes them.
    QPoint at = clientPosition();
    at.setY(toCoordinate(file.readInteger(PlacementSection, QStringLiteral("Top"), at.y())));
    placeAt(at);
    at.setX(toCoordinate(file.readInteger(PlacementSection, QStringLiteral("Left"), at.x())));
    placeAt(at);
    resizeTo(
        {toExtent(file.readInteger(PlacementSection, QStringLiteral("Width"), width())), height()});
    resizeTo({width(),
              toExtent(file.readInteger(PlacementSection, QStringLiteral("Height"), height()))});
    N9->setChecked(file.readBool(OnTopSection, QStringLiteral("OnTop"), N9->isChecked()));
    N9Click();
    N10->setChecked(file.readBool(SnapSection, QStringLiteral("Snap"), N10->isChecked()));
    N10Click();
}

// Values go to the file one by one, so those written before a failure stay.
void TForm1::SaveSettings() {
    settings::ProfileFile file(m_settingsPath);
    syncPositionFromServer();
    // The window's own size: a window manager that resized it anyway must
    // not change what is stored.
    const QRect placement(clientPosition(), minimumSize());
    file.writeInteger(PlacementSection, QStringLiteral("Top"), placement.top());
    file.writeInteger(PlacementSection, QStringLiteral("Left"), placement.left());
    file.writeInteger(PlacementSection, QStringLiteral("Width"), placement.width());
    file.writeInteger(PlacementSection, QStringLiteral("Height"), placement.height());
    file.writeBool(OnTopSection, QStringLiteral("OnTop"), N9->isChecked());
    file.writeBool(SnapSection, QStringLiteral("Snap"), N10->isChecked());
}
