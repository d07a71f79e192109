// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QtGlobal>

namespace zorelik::assets {

// A picture compiled into the program as its decoded pixels, 0xAARRGGBB.
struct Picture {
    int width;
    int height;
    bool alpha;
    const quint32 *pixels;

    // Shares the compiled pixels; nothing is decoded or copied.
    QImage image() const {
        return QImage(reinterpret_cast<const uchar *>(pixels), width, height, width * 4,
                      alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
};

// A face picture drawn at 1, 1.5 and 2 device pixels to a pixel
// (name.png, name@1.5x.png, name@2x.png).
struct Drawings {
    const Picture &x1;
    const Picture &x1_5;
    const Picture &x2;
};

// The face's pictures.
extern const Drawings skin;
extern const Drawings check;
extern const Drawings question;

// The application icon's hand-drawn sizes (icon-16.png to icon-128.png).
extern const Picture icon16;
extern const Picture icon32;
extern const Picture icon48;
extern const Picture icon64;
extern const Picture icon72;
extern const Picture icon96;
extern const Picture icon128;

} // namespace zorelik::assets
