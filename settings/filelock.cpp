// SPDX-License-Identifier: MIT
#include "settings/filelock.h"

#include "settings/fileio.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <sys/file.h>
#include <time.h>

namespace settings {

namespace {

bool unsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

void sleepMs(int ms) {
    const timespec pause{0, long(ms) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// Polls rather than blocks, so that a writer that never lets go costs a failed save, not a
// hung close. The pauses grow from 1 ms, the time a save of a few hundred bytes takes, to 4.
LockResult lock(int fd, QByteArrayView path, int operation, int patienceMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
    for (int pause = 1;; pause = std::min(pause * 2, 4)) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return LockResult::Locked;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (unsupported(error)) {
            warnFailure(path, "lock it (going on without the lock)", error);
            return LockResult::Unsupported;
        }
        if (error != EWOULDBLOCK) {
            warnFailure(path, "lock it", error);
            errno = error;
            return LockResult::Failed;
        }
        if (Clock::now() >= deadline) {
            qWarning("Settings file %.*s: another writer has held it for %d ms", int(path.size()),
                     path.data(), patienceMs);
            errno = EWOULDBLOCK;
            return LockResult::Failed;
        }
        sleepMs(pause);
    }
}

} // namespace

LockResult lockExclusive(int fd, QByteArrayView path) {
    return lock(fd, path, LOCK_EX, LockPatienceMs);
}

LockResult lockShared(int fd, QByteArrayView path, int patienceMs) {
    return lock(fd, path, LOCK_SH, patienceMs);
}

bool tryLockExclusive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace settings
