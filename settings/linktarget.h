// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <optional>

namespace settings {

// The file a write to path has to change, found as the kernel resolves the path: the real path
// of whatever exists there, links and ".." included; for a dangling link, its target taken
// relative to the link's own folder, link after link; for a missing file, the real path of
// its folder. nullopt (logged) when the folder is missing, a link loops or the path names no
// file.
std::optional<QByteArray> resolveWriteTarget(const QByteArray &path);

} // namespace settings
