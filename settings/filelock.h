// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>

namespace settings {

// Locks between the processes that share a settings file: flock() on an open file
// description, so a lock holds whatever mode the file was opened in and goes with the
// descriptor's last close, even when its holder is killed.
enum class LockResult {
    Locked,
    Unsupported, // the file system keeps no locks (logged): go on without
    Failed,      // errno set; or, after the wait, EWOULDBLOCK
};

// Waits up to LockPatienceMs for the lock: writers hold it for one value's write, so only a
// stopped or hung writer makes the wait run out.
inline constexpr int LockPatienceMs = 10000;

LockResult lockExclusive(int fd, QByteArrayView path);
LockResult lockShared(int fd, QByteArrayView path, int patienceMs);
// Without waiting: false with errno set when another holds it, or locks fail.
bool tryLockExclusive(int fd);

} // namespace settings
