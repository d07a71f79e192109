// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QtGlobal>

#include <optional>

namespace zorelik::menus {

// What an activation of the tray icon asks of the window.
enum class TrayCommand { None, ShowCalendar, Hide };

// Tells a click on the tray icon from a double click: a click shows the
// window in the calendar view, a double click hides it, nothing else does
// anything.
//
// An XEmbed tray reports a double click as Trigger then DoubleClick. A
// StatusNotifierItem host cannot: the protocol has no double click, so the
// host sends Activate for each press (gtk-sni-tray sends three for a double
// click), and Qt passes each on as a Trigger. On such a tray a Trigger that
// follows the previous one within the double-click interval is taken for
// the double click.
class TrayClicks {
public:
    // now: milliseconds on a monotonic clock. repeatedTriggers: the tray
    // reports a double click as repeated Triggers.
    TrayCommand command(QSystemTrayIcon::ActivationReason reason, bool repeatedTriggers, qint64 now,
                        int doubleClickInterval);
    // The same on a clock of its own, with the application's double-click interval.
    TrayCommand command(QSystemTrayIcon::ActivationReason reason, bool repeatedTriggers);

private:
    std::optional<qint64> m_lastTrigger;
    QElapsedTimer m_clock;
};

} // namespace zorelik::menus
