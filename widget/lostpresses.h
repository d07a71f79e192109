// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

// XWayland under wlroots compositors (sway, labwc) reports the press and
// release that follow the compositor's own move of a window only as events
// of the pointer device itself, not of the core pointer it drives; Qt reads
// buttons from the core pointer alone, so every second drag or click would
// be lost. The device's reports are kept here until Qt delivers the same
// press or release (same kind, same X time); what Qt never delivers is
// handed back to be replayed.
class LostPresses {
public:
    struct Report {
        bool press = true;
        quint32 time = 0; // the X server's, in ms
        int button = 1;   // X button number
        QPointF onWindow; // screen pixels from the window's corner
    };

    // A press or release the pointer device reported.
    void reported(const Report &report);
    // Qt delivered a press or release from the X server at this time.
    void delivered(bool press, quint32 time);
    // The reports Qt has not delivered, oldest first; forgotten here.
    QList<Report> takeMissed();
    bool pending() const { return !m_reports.isEmpty(); }

private:
    struct Delivery {
        bool press;
        quint32 time;
    };
    QList<Report> m_reports;
    // The last few deliveries: the core pointer's event may be read and
    // delivered before the device's own is read.
    QList<Delivery> m_delivered;
};
