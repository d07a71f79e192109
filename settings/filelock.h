// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>

#include <sys/stat.h>

namespace settings {

// Locks between the processes that share a settings file: flock() on an open file
// description, so a lock holds whatever mode the file was opened in and goes with the
// descriptor's last close, even when its holder is killed.
enum class LockResult {
    Locked,
    Unsupported, // the file system keeps no locks (logged): go on without
    Failed,      // errno set; or, once the wait ran out, EWOULDBLOCK (not logged)
};

using LockClock = std::chrono::steady_clock;

// Waits until deadline for the lock, trying at least once: writers hold it for one save, so
// only a stopped or hung holder makes the wait run out.
LockResult lockExclusive(int fd, QByteArrayView path, LockClock::time_point deadline);
// Logs a wait that ran out.
LockResult lockShared(int fd, QByteArrayView path, int patienceMs);
// Without waiting: false with errno set when another holds it, or locks fail.
bool tryLockExclusive(int fd);

// Who holds a lock on the file of status info, as /proc/locks tells: "process 1234 (name)",
// several joined by ", "; empty when it tells nothing (another PID namespace, no /proc).
QByteArray lockHolders(const struct stat &info);

} // namespace settings
