// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>

#include "app/errorreporter.h"
#include "app/hintstyle.h"
#include "settings/schema.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"

void TForm1::FormCreate() {
    LoadSettings();
    createTray();
    applyHintAppearance();
    Label1->show();
    Label5->setCaption(QStringLiteral("Сьогодні:"));
    Label6->hide();
    Label7->hide();
    Label8->hide();
    RefreshDate();
}

void TForm1::closeEvent(QCloseEvent *event) {
    event->accept();
    if (m_closing)
        return;
    m_closing = true;
    FormClose();
    // A hidden window's close would not end Qt's loop by itself.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// A failed save is reported, and the close then completes, so that a widget
// closed from the tray while hidden does not linger unreachable.
void TForm1::FormClose() {
    if (TrayIcon)
        TrayIcon->hide();
    guarded([this] { SaveSettings(); });
}

void TForm1::beginSessionEndClose(bool displayGone) {
    if (m_closing)
        return;
    m_closing = true;
    if (TrayIcon && !displayGone)
        TrayIcon->hide();
}

std::array<int, 6> TForm1::settingValues(bool askDisplay) {
    static_assert(settings::Schema.size() == 6);
    if (askDisplay)
        syncPositionFromServer();
    std::array<int, 6> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = currentSetting(settings::Schema[i].id);
    return values;
}
