// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

namespace settings {

// A settings file is a few hundred bytes; anything over this is not one, and reading it would
// cost as much memory and time.
inline constexpr qint64 MaxSettingsFileSize = qint64(64) << 20;

// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);
    // close() with its result: false with errno set when it failed.
    bool close();

private:
    int m_fd = -1;
};

// Logs why a step on a settings file failed: the path, the step and the system's reason.
void warnFailure(QByteArrayView path, const char *step, int error);

// The path's folder ("." for a bare name) and its last component.
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

// Whether info is that of a regular file of at most MaxSettingsFileSize bytes; logs why not.
bool isSettingsFile(const struct stat &info, QByteArrayView path);

// The whole content of the file open as fd, whose status is info; nullopt (logged) when it
// is no settings file (isSettingsFile), grows past MaxSettingsFileSize or a read fails.
std::optional<QByteArray> readWholeFile(int fd, const struct stat &info, QByteArrayView path);

// pwrite() until every byte is written; false with errno set.
bool writeAllAt(int fd, QByteArrayView bytes, off_t offset);

} // namespace settings
