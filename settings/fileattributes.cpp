// SPDX-License-Identifier: MIT
#include "settings/fileattributes.h"

#include "settings/fileio.h"

#include <algorithm>
#include <cerrno>

#include <sys/xattr.h>

namespace settings {

namespace {

// Errors by which a file refuses an attribute to this process: an unprivileged writer and a
// trusted.* or security.* name, a file system without them.
bool refused(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP;
}

// The names, NUL-separated; retried when they grow between the two calls.
std::optional<QByteArray> nameList(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        QByteArray names(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            names.truncate(got);
            return names;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

std::optional<QByteArray> valueOf(int fd, const QByteArray &name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

const QByteArray *find(const Attributes &attributes, const QByteArray &name) {
    const auto it = std::find_if(attributes.cbegin(), attributes.cend(),
                                 [&name](const auto &entry) { return entry.first == name; });
    return it == attributes.cend() ? nullptr : &it->second;
}

} // namespace

std::optional<Attributes> attributesOf(int fd) {
    const std::optional<QByteArray> names = nameList(fd);
    if (!names)
        return std::nullopt;
    Attributes attributes;
    for (const QByteArray &name : names->split('\0')) {
        if (name.isEmpty())
            continue;
        std::optional<QByteArray> value = valueOf(fd, name);
        if (!value) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return std::nullopt;
        }
        attributes.append({name, std::move(*value)});
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

CopyResult copyAttributes(int from, int to, QByteArrayView path) {
    const std::optional<Attributes> wanted = attributesOf(from);
    if (!wanted) {
        warnFailure(path, "read its extended attributes", errno);
        return CopyResult::Failed;
    }
    const std::optional<Attributes> present = attributesOf(to);
    if (!present) {
        warnFailure(path, "read the new file's extended attributes", errno);
        return CopyResult::Failed;
    }
    for (const auto &[name, value] : *present) {
        if (find(*wanted, name) || ::fremovexattr(to, name.constData()) == 0)
            continue;
        const int error = errno;
        warnFailure(path, "remove an extended attribute the file lacks from the new file", error);
        return refused(error) ? CopyResult::NotAllowed : CopyResult::Failed;
    }
    for (const auto &[name, value] : *wanted) {
        const QByteArray *has = find(*present, name);
        if ((has && *has == value) ||
            ::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) == 0)
            continue;
        const int error = errno;
        qWarning("Settings file %.*s: cannot give the new file extended attribute %s",
                 int(path.size()), path.data(), name.constData());
        warnFailure(path, "copy its extended attributes", error);
        return refused(error) ? CopyResult::NotAllowed : CopyResult::Failed;
    }
    return CopyResult::Copied;
}

} // namespace settings
