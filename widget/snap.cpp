// SPDX-License-Identifier: MIT
#include "widget/snap.h"

#include <cmath>
#include <cstdlib>

QPoint SnapWindowPosition(QPoint proposed, QSize windowSize, const QRect &workArea, int buffer) {
    if (proposed.isNull())
        return proposed;

    // Right and bottom are one past the last column and row, so flush means x + w == right.
    const int left = workArea.left();
    const int top = workArea.top();
    const int right = left + workArea.width();
    const int bottom = top + workArea.height();
    int x = proposed.x();
    int y = proposed.y();

    // Right and bottom are checked last on the adjusted values, so they win over left and top.
    if (std::abs(x - left) < buffer)
        x = left;
    if (std::abs(y - top) < buffer)
        y = top;
    if (std::abs(x + windowSize.width() - right) < buffer)
        x = right - windowSize.width();
    if (std::abs(y + windowSize.height() - bottom) < buffer)
        y = bottom - windowSize.height();
    return {x, y};
}

namespace {

QSize scaledSize(QSize size, qreal factor) {
    return {qRound(size.width() * factor), qRound(size.height() * factor)};
}

} // namespace

QPoint snapInScreenPixels(QPoint proposed, QSize windowSize, const QRect &workArea, qreal factor) {
    return SnapWindowPosition(proposed, scaledSize(windowSize, factor), workArea,
                              qRound(SnapBuffer * factor));
}

QPoint flushAgain(QPoint proposed, QSize windowSize, const QRect &workArea, qreal factor) {
    if (!(factor > 1))
        return proposed;
    return SnapWindowPosition(proposed, scaledSize(windowSize, factor), workArea,
                              int(std::ceil(factor)));
}
