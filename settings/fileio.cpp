// SPDX-License-Identifier: MIT
#include "settings/fileio.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace settings {

// Descriptor ownership, path splitting and whole-buffer reads and writes for settings files.
// readWholeFile() puts the caller's stat result through isSettingsFile() before it allocates, then
// reads until end of file; writeAllAt() is the positioned counterpart for output. The reading side
// logs its own failures, while UniqueFd::close() and writeAllAt() only leave errno for the caller
// to report.
UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

// Must not be given the descriptor already held: it would be closed and then stored.
void UniqueFd::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd); // only where nothing was written, or the result is of no use
    m_fd = fd;
}

// Ownership is given up first, so the destructor cannot close the same number again; holding
// nothing counts as success.
bool UniqueFd::close() {
    const int fd = release();
    // Linux frees the descriptor even when close() fails, so it is never retried.
    return fd < 0 || ::close(fd) == 0;
}

void warnFailure(QByteArrayView path, const char *step, int error) {
    qWarning("Settings file %.*s: cannot %s: %s", int(path.size()), path.data(), step,
             std::strerror(error));
}

// "a/b" gives "a", "/b" gives "/", "b" gives ".".
QByteArray folderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.first(slash);
}

// Without a slash lastIndexOf() is -1, so the slice starts at 0 and keeps the whole path.
QByteArray nameOf(const QByteArray &path) {
    return path.sliced(path.lastIndexOf('/') + 1);
}

namespace {

void warnTooLarge(QByteArrayView path) {
    qWarning("Settings file %.*s: larger than %lld bytes, taken as unreadable", int(path.size()),
             path.data(), static_cast<long long>(MaxSettingsFileSize));
}

} // namespace

bool isSettingsFile(const struct stat &info, QByteArrayView path) {
    if (!S_ISREG(info.st_mode)) {
        qWarning("Settings file %.*s: not a regular file", int(path.size()), path.data());
        return false;
    }
    if (info.st_size > MaxSettingsFileSize) {
        warnTooLarge(path);
        return false;
    }
    return true;
}

// Reads from the descriptor's current offset, so it must stand at the start.
std::optional<QByteArray> readWholeFile(int fd, const struct stat &info, QByteArrayView path) {
    if (!isSettingsFile(info, path))
        return std::nullopt;
    // One byte more than the size, so that the first read can already see the end.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) { // the file grew meanwhile, or reports no size
            if (length > MaxSettingsFileSize) {
                warnTooLarge(path);
                return std::nullopt;
            }
            // A reported size of 0 grows the buffer 1, 2, 4 and so on. The cap's extra byte tells
            // a file of exactly the limit, which is accepted, from a longer one.
            bytes.resize(std::min<qsizetype>(length * 2, MaxSettingsFileSize + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            warnFailure(path, "read it", errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        length += n;
    }
    bytes.truncate(length);
    return bytes;
}

bool writeAllAt(int fd, QByteArrayView bytes, off_t offset) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress would loop forever, and a zero return sets no errno, so one is supplied.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace settings
