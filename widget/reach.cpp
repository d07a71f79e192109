// SPDX-License-Identifier: MIT
#include "widget/reach.h"

#include <algorithm>

#include "widget/workarea.h"

// Judges whether enough of a window shows on a single monitor, and finds where to move one so that
// it fits a work area.
bool withinReach(const QRect &window, const QList<QRect> &monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const QRect &monitor) {
        const QRect shared = monitor & window;
        return shared.width() >= ReachableSide && shared.height() >= ReachableSide;
    });
}

QPoint nearestPlaceInside(const QRect &window, const QList<QRect> &monitors,
                          const QList<QRect> &workAreas) {
    const int index = monitorForWindow(monitors, window);
    if (index < 0)
        return window.topLeft();
    const QRect area = index < workAreas.size() && !workAreas.at(index).isEmpty()
                           ? workAreas.at(index)
                           : monitors.at(index);
    // The low bound is applied last and so wins when the window is larger: for an area from 0 to
    // 100 and a width of 120, high is -20 and the result 0.
    const auto clamp = [](int value, int low, int high) {
        return std::max(low, std::min(value, high));
    };
    return {clamp(window.x(), area.x(), area.x() + area.width() - window.width()),
            clamp(window.y(), area.y(), area.y() + area.height() - window.height())};
}
