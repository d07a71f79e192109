// SPDX-License-Identifier: MIT
#include "menus/trayclicks.h"

#include <QApplication>

namespace zorelik::menus {

// Turns tray activations into commands, remembering the time of the last Trigger between calls.
// The shorter overload takes the time from m_clock and ends up here.
TrayCommand TrayClicks::command(QSystemTrayIcon::ActivationReason reason, bool repeatedTriggers,
                                qint64 now, int doubleClickInterval) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: {
        // With an interval of 400, Triggers at 1000 and 1300 give ShowCalendar, then Hide; a
        // second one at 1400 is too late, as the comparison is strict.
        const bool second =
            repeatedTriggers && m_lastTrigger && now - *m_lastTrigger < doubleClickInterval;
        // Stored after a Hide too, so a third quick Trigger hides again instead of bringing the
        // window back.
        m_lastTrigger = now;
        return second ? TrayCommand::Hide : TrayCommand::ShowCalendar;
    }
    case QSystemTrayIcon::DoubleClick:
        m_lastTrigger.reset(); // the tray has told the double click itself
        return TrayCommand::Hide;
    default:
        return TrayCommand::None;
    }
}

TrayCommand TrayClicks::command(QSystemTrayIcon::ActivationReason reason, bool repeatedTriggers) {
    if (!m_clock.isValid())
        m_clock.start();
    return command(reason, repeatedTriggers, m_clock.elapsed(),
                   QApplication::doubleClickInterval());
}

} // namespace zorelik::menus
