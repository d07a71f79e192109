// SPDX-License-Identifier: MIT
#include "settings/filelock.h"

#include "settings/fileio.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>

#include <sys/file.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace settings {

namespace {

bool unsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

void sleepMs(int ms) {
    const timespec pause{0, long(ms) * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// Polls rather than blocks, so that a holder that never lets go costs a bounded wait, not a
// hung close. The pauses grow from 1 ms, the time a save of a few hundred bytes takes, to 4.
LockResult lock(int fd, QByteArrayView path, int operation, LockClock::time_point deadline) {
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
        if (LockClock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return LockResult::Failed;
        }
        sleepMs(pause);
    }
}

// The command name of a process, empty when it cannot be read.
QByteArray commandOf(const QByteArray &pid) {
    QFile comm(QString::fromLatin1("/proc/" + pid + "/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.readAll().trimmed();
}

} // namespace

LockResult lockExclusive(int fd, QByteArrayView path, LockClock::time_point deadline) {
    return lock(fd, path, LOCK_EX, deadline);
}

LockResult lockShared(int fd, QByteArrayView path, int patienceMs) {
    const LockResult result =
        lock(fd, path, LOCK_SH, LockClock::now() + std::chrono::milliseconds(patienceMs));
    if (result == LockResult::Failed && errno == EWOULDBLOCK) {
        const QByteArray holders = [fd] {
            struct stat info {};
            return ::fstat(fd, &info) == 0 ? lockHolders(info) : QByteArray();
        }();
        qWarning("Settings file %.*s: %s has held it for %d ms; reading it all the same",
                 int(path.size()), path.data(),
                 holders.isEmpty() ? "another process" : holders.constData(), patienceMs);
    }
    return result;
}

bool tryLockExclusive(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

QByteArray lockHolders(const struct stat &info) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; the file's device as hexadecimal
    // major and minor numbers. Waiters' lines have "->" after the number; pid 0 is one this
    // PID namespace cannot see.
    const QByteArray device = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                              ':' +
                              QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                              ':' + QByteArray::number(quint64(info.st_ino));
    QList<QByteArray> holders;
    // Read to its end: /proc reports a size of 0, which atEnd() would take at its word.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != device)
            continue;
        const QByteArray &pid = fields[4];
        if (pid == "0" || pid.startsWith('-'))
            continue;
        const QByteArray command = commandOf(pid);
        QByteArray holder = "process " + pid;
        if (!command.isEmpty())
            holder += " (" + command + ')';
        if (!holders.contains(holder))
            holders.append(holder);
    }
    return holders.join(", ");
}

} // namespace settings
