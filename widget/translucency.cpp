// SPDX-License-Identifier: MIT
#include "widget/translucency.h"

#include <algorithm>

// Produces the translucent face on a converted copy, so the caller's image stays as it was, with
// out-of-range opacities clamped first.
QImage keyedTranslucent(const QImage &face, QRgb key, int opacity) {
    const uint alpha = static_cast<uint>(std::clamp(opacity, 0, 255));
    // An opaque premultiplied pixel holds the same bits as its RGB32 form.
    QImage out = face.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    key |= 0xff000000u;
    // Premultiplied colour may not exceed alpha, so the channels shrink with it, rounded to
    // nearest: 200 at opacity 128 gives (25600 + 127) / 255 = 100.
    const auto scale = [alpha](int channel) {
        return static_cast<int>((static_cast<uint>(channel) * alpha + 127) / 255);
    };
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = line[x] | 0xff000000u;
            line[x] = pixel == key ? 0u
                                   : qRgba(scale(qRed(pixel)), scale(qGreen(pixel)),
                                           scale(qBlue(pixel)), static_cast<int>(alpha));
        }
    }
    return out;
}
