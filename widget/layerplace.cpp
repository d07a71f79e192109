// SPDX-License-Identifier: MIT
#include "widget/layerplace.h"

#include "widget/workarea.h"

// Converts between desktop coordinates and places relative to one output: a window at (2000, 50)
// on an output at (1920, 0) gets margins (80, 50).
LayerPlace layerPlaceFor(const QRect &window, const QList<QRect> &outputs) {
    const int index = monitorForWindow(outputs, window);
    if (index < 0 || index >= outputs.size())
        return {};
    return {index, window.topLeft() - outputs.at(index).topLeft()};
}

QList<QRect> layerUsableAreas(const QList<QRect> &outputs, const QList<QSize> &usableSizes) {
    QList<QRect> areas;
    for (int i = 0; i < outputs.size(); ++i) {
        // Past the end of a shorter usableSizes, value() gives an invalid size, which counts as
        // empty.
        const QSize usable = usableSizes.value(i);
        areas.append(usable.isEmpty() ? outputs.at(i) : QRect(outputs.at(i).topLeft(), usable));
    }
    return areas;
}
