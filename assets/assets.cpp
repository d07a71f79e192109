// SPDX-License-Identifier: MIT
#include "assets/assets.h"

namespace zorelik::assets {

QIcon appIcon() {
    // Each size is drawn separately, so Qt picks one instead of scaling.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace zorelik::assets
