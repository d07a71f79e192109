// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

namespace zorelik::assets {

// The application icon with all its hand-drawn sizes, 16 to 128 pixels.
QIcon appIcon();

} // namespace zorelik::assets
