// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <sys/stat.h>

namespace settings {

enum class ReplaceResult {
    Replaced,
    Failed,
    // The folder takes no new file, or the new file could not get the old one's owner, group,
    // mode, extended attributes or flags, or they are too large to copy: only an in-place
    // rewrite can store the bytes as the old file had them. Not logged: the caller tells why
    // if the rewrite fails too.
    NotHere,
    // A new file was to be made, and another writer made one first.
    Exists,
};

// Puts a file holding bytes in the place of target, atomically: a temporary file in the same
// folder (unnamed while it is written where the kernel allows) gets the bytes, is synced and
// renamed over target, and the folder is synced. existingFd is the file now at target, open
// (and locked by the caller where another holder let it), and existing its status, or -1 and
// nullptr when there is none: the new file then gets its owner, group, mode bits, extended
// attributes (its ACL among them) and the file flags its owner may set, exactly; on NotHere,
// whyNotHere says what stood in the way. The new file is locked from its creation until the folder
// is synced. Every step is checked and logged; on failure target is left as it was and no temporary
// file stays, but a failure once the new file has taken target's place and cannot be undone is a
// success. Temporary files that no writer holds locked any longer are removed first.
ReplaceResult replaceFile(const QByteArray &target, QByteArrayView bytes, int existingFd,
                          const struct stat *existing, QByteArray &whyNotHere);

// Rewrites the regular file open read-write as fd from before to after, in place: space for
// after is reserved before any byte changes, so a full disk changes nothing; only bytes from
// the first difference on are written, then the file is cut to its new length and synced. On
// failure (logged) the old bytes are written back as far as the system lets; should that fail
// too and the file hold after all the same, the rewrite counts as done.
bool rewriteInPlace(int fd, QByteArrayView path, QByteArrayView before, QByteArrayView after);

} // namespace settings
