// SPDX-License-Identifier: MIT
#include "settings/linktarget.h"

#include "settings/fileio.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

// Linux gives up on a path after as many links.
constexpr int MaxLinks = 40;

// On nullopt errno still holds realpath's reason, which callers read before making another call.
std::optional<QByteArray> realPath(const QByteArray &path) {
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return std::nullopt;
    QByteArray result(real);
    std::free(real);
    return result;
}

// readlink neither ends the text with a NUL nor tells when it was cut, so only a result shorter
// than the buffer is taken as whole. The extra byte lets a link of the expected size pass at once:
// 300 bytes in a buffer of 301.
std::optional<QByteArray> linkText(const QByteArray &link, qsizetype size) {
    QByteArray text(qMax<qsizetype>(size, 255) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), text.data(), size_t(text.size()));
        if (n < 0) {
            warnFailure(link, "read the link", errno);
            return std::nullopt;
        }
        if (n < text.size()) {
            text.truncate(n);
            return text;
        }
        text.resize(text.size() * 2); // changed meanwhile and longer
    }
}

} // namespace

// Each round ends in a real path, one step along a dangling link, another look at the same path,
// or a missing file joined to its real folder.
std::optional<QByteArray> resolveWriteTarget(const QByteArray &path) {
    QByteArray current = path;
    int retries = 0;
    for (int links = 0;;) {
        if (std::optional<QByteArray> real = realPath(current))
            return real;
        if (errno != ENOENT) {
            warnFailure(current, "resolve the path", errno);
            return std::nullopt;
        }
        // lstat looks at the link itself; stat would follow it and fail as realpath did.
        struct stat info {};
        if (::lstat(current.constData(), &info) == 0) {
            // A file that another writer has just made: resolved again. Or something along
            // the path went away meanwhile, over and over.
            if (!S_ISLNK(info.st_mode)) {
                if (++retries > MaxLinks) {
                    warnFailure(current, "resolve the path", ENOENT);
                    return std::nullopt;
                }
                continue;
            }
            if (++links > MaxLinks) {
                warnFailure(path, "follow its links", ELOOP);
                return std::nullopt;
            }
            const std::optional<QByteArray> target = linkText(current, info.st_size);
            if (!target)
                return std::nullopt;
            // A ".." in the target stays as text for the next realpath: taking it out here would
            // go wrong where the folder before it is itself a link.
            current = target->startsWith('/') ? *target : folderOf(current) + '/' + *target;
            continue;
        }
        if (errno != ENOENT) {
            warnFailure(current, "look it up", errno);
            return std::nullopt;
        }
        // Nothing there: a new file, in a folder that has to exist.
        const QByteArray name = nameOf(current);
        if (name.isEmpty() || name == "." || name == "..") {
            warnFailure(current, "name a file by it", EISDIR);
            return std::nullopt;
        }
        // The lookup also fails with ENOENT when a folder on the way is missing; resolving the
        // folder tells that apart from a missing file.
        const QByteArray folder = folderOf(current);
        const std::optional<QByteArray> realFolder = realPath(folder);
        if (!realFolder) {
            warnFailure(folder, "find the folder", errno);
            return std::nullopt;
        }
        // The root already ends in a slash, so it is dropped to give "/name" rather than "//name".
        return (*realFolder == "/" ? QByteArray() : *realFolder) + '/' + name;
    }
}

} // namespace settings
