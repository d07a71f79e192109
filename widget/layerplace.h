// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// A layer surface is placed on one output, by its distance from that
// output's top-left corner. The desktop's coordinates of the place are the
// output's position plus that distance.
struct LayerPlace {
    int output = -1; // index into the outputs; -1 when there are none
    QPoint margins;
};

// The output that holds the largest part of the window (the nearest one when
// it lies on none), and the window's distance from its corner.
LayerPlace layerPlaceFor(const QRect &window, const QList<QRect> &outputs);

// Each output's usable area as the layer surface's margins count it: from
// the output's corner, as large as the compositor leaves free of other
// surfaces' exclusive zones. An output whose usable size is not known yet
// counts whole.
QList<QRect> layerUsableAreas(const QList<QRect> &outputs, const QList<QSize> &usableSizes);
