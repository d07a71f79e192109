// SPDX-License-Identifier: MIT
#include "widget/snap.h"

#include <cstdlib>

QPoint SnapWindowPosition(QPoint proposed, QSize windowSize, const QRect &workArea) {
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
    if (std::abs(x - left) < SnapBuffer)
        x = left;
    if (std::abs(y - top) < SnapBuffer)
        y = top;
    if (std::abs(x + windowSize.width() - right) < SnapBuffer)
        x = right - windowSize.width();
    if (std::abs(y + windowSize.height() - bottom) < SnapBuffer)
        y = bottom - windowSize.height();
    return {x, y};
}
