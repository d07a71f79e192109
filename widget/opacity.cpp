// SPDX-License-Identifier: MIT
// Opacity of the whole window.
#include <algorithm>

#include "widget/tform1.h"
#include "widget/x11.h"

// Clamps the value, so 300 becomes 255, and applies a changed one by repainting or as the window's
// opacity.
void TForm1::SetOpacity(int value) {
    value = std::clamp(value, 0, 255);
    if (value == m_opacity)
        return;
    m_opacity = value;
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        update();
        return;
    }
    setWindowOpacity(value / 255.0);
    x11::flush();
}
