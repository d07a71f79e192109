// SPDX-License-Identifier: MIT
#include "widget/workarea.h"

#include <algorithm>
#include <climits>

namespace {

// Turns panel reservations measured from the root window's edges into the usable rectangle of each
// monitor, and picks the monitor a window belongs to. Raw property values are capped to int and
// stored in a Strut, whose sides become rectangles in root coordinates that trim the monitors they
// meet. A published area may then trim further. The functions work on their arguments alone and
// keep no state between calls.
int toInt(quint32 value) {
    return int(std::min<quint32>(value, INT_MAX));
}

// Rows and columns the strut reserves, in root coordinates, one per side.
struct Reserved {
    QRect left, right, top, bottom;
};

// A side that reserves nothing keeps its null rectangle, which intersects no monitor, so the
// caller needs no test for it. With a root 1920 wide, right = 40 gives columns 1880 to 1919.
Reserved reservedRects(const Strut &s, const QSize &root) {
    const auto fromTo = [](int x0, int y0, int x1, int y1) {
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    };
    Reserved r;
    if (s.left > 0)
        r.left = fromTo(0, s.leftStartY, s.left - 1, s.leftEndY);
    if (s.right > 0)
        r.right = fromTo(root.width() - s.right, s.rightStartY, root.width() - 1, s.rightEndY);
    if (s.top > 0)
        r.top = fromTo(s.topStartX, 0, s.topEndX, s.top - 1);
    if (s.bottom > 0)
        r.bottom =
            fromTo(s.bottomStartX, root.height() - s.bottom, s.bottomEndX, root.height() - 1);
    return r;
}

qint64 area(const QRect &r) {
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// Squared gap between two rectangles; 0 when they touch or overlap.
qint64 distanceSquared(const QRect &a, const QRect &b) {
    // Left plus width is one past the last column, so neighbours have gap 0. If a covers columns 0
    // to 99 and b starts at 150, the gap is 150 - 100 = 50.
    const qint64 dx =
        std::max({0, a.left() - (b.left() + b.width()), b.left() - (a.left() + a.width())});
    const qint64 dy =
        std::max({0, a.top() - (b.top() + b.height()), b.top() - (a.top() + a.height())});
    return dx * dx + dy * dy;
}

} // namespace

std::optional<Strut> strutFromPartial(std::span<const quint32> values) {
    if (values.size() < 12)
        return std::nullopt;
    Strut s;
    // The order is that of the property's values and must not change: four widths, then a start
    // and an end for each side.
    int *fields[] = {&s.left,       &s.right,    &s.top,          &s.bottom,
                     &s.leftStartY, &s.leftEndY, &s.rightStartY,  &s.rightEndY,
                     &s.topStartX,  &s.topEndX,  &s.bottomStartX, &s.bottomEndX};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = toInt(values[i]);
    return s;
}

std::optional<Strut> strutFromLegacy(std::span<const quint32> values, const QSize &rootSize) {
    if (values.size() < 4)
        return std::nullopt;
    const int lastX = rootSize.width() - 1;
    const int lastY = rootSize.height() - 1;
    return Strut{toInt(values[0]),
                 toInt(values[1]),
                 toInt(values[2]),
                 toInt(values[3]),
                 0,
                 lastY,
                 0,
                 lastY,
                 0,
                 lastX,
                 0,
                 lastX};
}

QRect workAreaFor(const QRect &monitor, const QSize &rootSize, const QList<Strut> &struts) {
    int left = monitor.left();
    int top = monitor.top();
    int right = left + monitor.width(); // one past the last column
    int bottom = top + monitor.height();

    // A reservation that would swallow the whole monitor belongs to a panel on a monitor
    // beyond it (struts are measured from the root's edges), so it is skipped.
    for (const Strut &strut : struts) {
        const Reserved r = reservedRects(strut, rootSize);
        // A left strut of 1960 moves a monitor at columns 1920 to 3839 to start at 1960, but is
        // skipped on one at 0 to 1919, since 1960 is not below 1920. Testing against the edges as
        // trimmed so far keeps at least one column and row, however many struts apply.
        if (r.left.intersects(monitor) && r.left.left() + r.left.width() < right)
            left = std::max(left, r.left.left() + r.left.width());
        if (r.right.intersects(monitor) && r.right.left() > left)
            right = std::min(right, r.right.left());
        if (r.top.intersects(monitor) && r.top.top() + r.top.height() < bottom)
            top = std::max(top, r.top.top() + r.top.height());
        if (r.bottom.intersects(monitor) && r.bottom.top() > top)
            bottom = std::min(bottom, r.bottom.top());
    }
    return {left, top, right - left, bottom - top};
}

QList<QRect> workAreasFor(const QList<QRect> &monitors, const QSize &rootSize,
                          const QList<Strut> &struts, const std::optional<QRect> &published) {
    const bool usePublished =
        published && !published->isEmpty() && (struts.isEmpty() || monitors.size() == 1);
    QList<QRect> areas;
    areas.reserve(monitors.size());
    for (const QRect &monitor : monitors) {
        QRect area = workAreaFor(monitor, rootSize, struts);
        // An area lying wholly outside the published one stays as it is; intersecting them would
        // leave it empty.
        if (usePublished && area.intersects(*published))
            area &= *published;
        areas.append(area);
    }
    return areas;
}

int monitorForWindow(const QList<QRect> &monitors, const QRect &window) {
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        const qint64 shared = area(monitors[i].intersected(window));
        // The strict comparison gives a tie to the earlier monitor and keeps best at -1 while
        // nothing overlaps.
        if (shared > bestArea) {
            best = i;
            bestArea = shared;
        }
    }
    if (best >= 0 || monitors.isEmpty())
        return best;

    // Starting from the first monitor guarantees a valid index here, as the list is known not to
    // be empty.
    best = 0;
    qint64 bestDistance = distanceSquared(monitors[0], window);
    for (int i = 1; i < monitors.size(); ++i) {
        const qint64 d = distanceSquared(monitors[i], window);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
