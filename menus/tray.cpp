// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include "assets/assets.h"
#include "widget/tform1.h"

void TForm1::createTray() {
    PopupM = new QMenu(this);
    PopupM->setObjectName(QStringLiteral("PopupM"));
    N2 = PopupM->addAction(QStringLiteral("Показати"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    N3 = PopupM->addAction(QStringLiteral("Приховати"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    PopupM->addSeparator()->setObjectName(QStringLiteral("N5"));
    N7 = PopupM->addAction(QStringLiteral("Автор ..."));
    N7->setObjectName(QStringLiteral("N7"));
    connect(N7, &QAction::triggered, this, &TForm1::N7Click);
    PopupM->addSeparator()->setObjectName(QStringLiteral("N6"));
    N4 = PopupM->addAction(QStringLiteral("Закрити"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N4, &QAction::triggered, this, &TForm1::N4Click);

    // Registering asks the session bus for a tray host, docks a window with
    // the panel and draws the icon: work the window's first showing does not
    // need. It follows the window's first exposure (see registerTrayOnExpose),
    // or comes a moment after the start where nothing is exposed, as on a
    // workspace not in view.
    m_trayRegistration = new QTimer(this);
    m_trayRegistration->setSingleShot(true);
    connect(m_trayRegistration, &QTimer::timeout, this, &TForm1::registerTray);
    m_trayRegistration->start(250);
}

// Qt paints an exposed window within the expose event itself, so a call
// queued from there runs once the first paint is on the screen.
void TForm1::registerTrayOnExpose(QWindow *window, QEvent *event) {
    if (event->type() != QEvent::Expose || !window->isExposed())
        return;
    window->removeEventFilter(this);
    QMetaObject::invokeMethod(this, &TForm1::registerTray, Qt::QueuedConnection);
}

void TForm1::registerTray() {
    m_trayRegistration->stop();
    if (TrayIcon || m_closing)
        return;
    TrayIcon = new QSystemTrayIcon(zorelik::assets::appIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(Caption.left(63));
    // The tray shows the menu itself on a context request, at the pointer
    // on an XEmbed tray, or through the host on a StatusNotifierItem tray.
    TrayIcon->setContextMenu(PopupM);
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { WMTrayIcon(int(reason)); });
    TrayIcon->show();
}

// A click shows the calendar view, a double click hides the window (see
// TrayClicks). An XEmbed icon is a window of this program with a place on
// the screen; a StatusNotifierItem host draws the icon itself, so there
// the icon has no geometry, and a double click comes as repeated Triggers.
void TForm1::WMTrayIcon(int reason) {
    const bool repeatedTriggers = TrayIcon->geometry().isEmpty();
    switch (m_trayClicks.command(QSystemTrayIcon::ActivationReason(reason), repeatedTriggers)) {
    case zorelik::menus::TrayCommand::ShowCalendar:
        N2Click();
        break;
    case zorelik::menus::TrayCommand::Hide:
        N3Click();
        break;
    case zorelik::menus::TrayCommand::None:
        break;
    }
}

void TForm1::N2Click() {
    Show();
    ShowCalendarView();
}

void TForm1::N3Click() {
    Hide();
}

void TForm1::N7Click() {
    Show();
    ShowAboutView();
}

void TForm1::N4Click() {
    close();
}
