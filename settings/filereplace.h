// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/stat.h>

namespace settings {

enum class ReplaceResult {
    Replaced,
    Failed,
    // The folder takes no new file, or the new file could not get the old one's owner, group
    // or mode: only an in-place rewrite can store the bytes as the old file had them.
    NotHere,
};

// Puts a file holding bytes in the place of target, atomically: a temporary file in the same
// folder (unnamed while it is written where the kernel allows) gets the bytes, is synced and
// renamed over target, and the folder is synced. When existing is given (target's status),
// the new file gets its owner, group and mode bits exactly. Every step is checked and logged;
// on any failure target is left as it was and no temporary file stays. Temporary files left
// by writers that were killed are removed first.
ReplaceResult replaceFile(const QByteArray &target, QByteArrayView bytes,
                          const struct stat *existing);

// Rewrites the regular file open read-write as fd from before to after, in place: space for
// after is reserved before any byte changes, so a full disk changes nothing; only bytes from
// the first difference on are written, then the file is synced. On failure (logged) the old
// bytes are written back as far as the system lets.
bool rewriteInPlace(int fd, QByteArrayView path, QByteArrayView before, QByteArrayView after);

} // namespace settings
