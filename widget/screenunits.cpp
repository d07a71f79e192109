// SPDX-License-Identifier: MIT
#include "widget/screenunits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "widget/workarea.h"

namespace {

// Maps points and areas between screen pixels and device-independent pixels, using the screens
// given at construction. A point's screen is looked up with a 1 by 1 rectangle among geometries in
// the point's own units: toDeviceIndependent searches the scaled rectangles, toNative the unscaled
// ones. The point is then scaled about that screen's top-left corner, and comes back unchanged if
// no screen is found.
QRect nativeOf(const ScreenScale &screen) {
    const QSize size(qRound(screen.geometry.width() * screen.factor),
                     qRound(screen.geometry.height() * screen.factor));
    return {screen.geometry.topLeft(), size};
}

// Scales p about origin, rounding as Qt rounds a point.
QPoint scaled(QPoint p, qreal factor, QPoint origin) {
    return (p - origin) * factor + origin;
}

} // namespace

ScreenUnits::ScreenUnits(QList<ScreenScale> screens) : m_screens(std::move(screens)) {
    for (ScreenScale &screen : m_screens) {
        // Written as a negation so that NaN is replaced too; a factor of 0 would break the
        // divisions below.
        if (!(screen.factor > 0))
            screen.factor = 1;
    }
}

QList<QRect> ScreenUnits::nativeGeometries() const {
    QList<QRect> native;
    native.reserve(m_screens.size());
    for (const ScreenScale &screen : m_screens)
        native.append(nativeOf(screen));
    return native;
}

QPoint ScreenUnits::toDeviceIndependent(QPoint native) const {
    const int index = monitorForWindow(nativeGeometries(), QRect(native, QSize(1, 1)));
    if (index < 0)
        return native;
    const ScreenScale &screen = m_screens.at(index);
    // For a screen at x 1920 with factor 2, native x 2020 becomes 1920 + 100 / 2 = 1970.
    return scaled(native, 1 / screen.factor, screen.geometry.topLeft());
}

int ScreenUnits::holding(QPoint deviceIndependent) const {
    QList<QRect> geometries;
    for (const ScreenScale &screen : m_screens)
        geometries.append(screen.geometry);
    return monitorForWindow(geometries, QRect(deviceIndependent, QSize(1, 1)));
}

QPoint ScreenUnits::toNative(QPoint deviceIndependent) const {
    const int index = holding(deviceIndependent);
    if (index < 0)
        return deviceIndependent;
    const ScreenScale &screen = m_screens.at(index);
    return scaled(deviceIndependent, screen.factor, screen.geometry.topLeft());
}

QPointF ScreenUnits::toNative(QPointF deviceIndependent) const {
    // The rounded point only chooses the screen; the fraction is kept in the result.
    const int index = holding(deviceIndependent.toPoint());
    if (index < 0)
        return deviceIndependent;
    const ScreenScale &screen = m_screens.at(index);
    const QPointF origin = screen.geometry.topLeft();
    return (deviceIndependent - origin) * screen.factor + origin;
}

qreal ScreenUnits::factor(int index) const {
    return index >= 0 && index < m_screens.size() ? m_screens.at(index).factor : 1;
}

QRect ScreenUnits::areaToDeviceIndependent(int index, const QRect &native) const {
    if (index < 0 || index >= m_screens.size())
        return native;
    const ScreenScale &screen = m_screens.at(index);
    const QPoint origin = screen.geometry.topLeft();
    const auto along = [&](int value, int from, bool up) {
        const qreal v = from + (value - from) / screen.factor;
        // A hair of tolerance for factors such as 1.25 that have no exact
        // reciprocal in binary.
        return int(up ? std::ceil(v - 1e-9) : std::floor(v + 1e-9));
    };
    const int left = along(native.left(), origin.x(), true);
    const int top = along(native.top(), origin.y(), true);
    // Left plus width is one past the last column, which QRect::right() is not. At factor 1.25
    // from origin 0, native left 33 and width 1887 give 26.4, raised to 27, and 1920 / 1.25 =
    // 1536, so the width is 1509.
    const int right = along(native.left() + native.width(), origin.x(), false);
    const int bottom = along(native.top() + native.height(), origin.y(), false);
    // An area too thin to hold a whole pixel can end before it starts: at factor 3, column 1 alone
    // gives left 1 and right 0, hence width 0.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}
