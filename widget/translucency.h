// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRgb>

// Where the desktop composites windows by their alpha channel and ignores the
// X shape and the window opacity property (wlroots compositors, weston, any
// native Wayland session), the colour key and the opacity must be in the
// window's own pixels.

// The composed face as premultiplied ARGB: pixels of the key colour become
// fully transparent, every other one is covered by opacity / 255.
QImage keyedTranslucent(const QImage &face, QRgb key, int opacity);
