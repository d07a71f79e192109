#pragma once

#include <QIcon>
#include <QString>

namespace zorelik::assets {

// Resource paths of the pictures compiled into zorelik_assets.
inline const QString skin = QStringLiteral(":/skin.png");
inline const QString check = QStringLiteral(":/check.png");
inline const QString question = QStringLiteral(":/question.png");

// The application icon with all its hand-drawn sizes, 16 to 128 pixels.
QIcon appIcon();

} // namespace zorelik::assets
