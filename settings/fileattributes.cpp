// SPDX-License-Identifier: MIT
#include "settings/fileattributes.h"

#include "settings/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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
        // A size of 0 asks how much room the list needs.
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        // A file system without extended attributes counts as one with an empty list, not as a
        // failure.
        if (size < 0)
            return errno == ENOTSUP ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        QByteArray names(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            // The list may have shrunk since it was measured.
            names.truncate(got);
            return names;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

QList<QByteArray> namesIn(const QByteArray &list) {
    QList<QByteArray> names = list.split('\0');
    // Each name ends in a NUL, so the split leaves an empty piece after the last one, and an empty
    // list is a single empty piece.
    names.removeAll(QByteArray());
    return names;
}

// A value of at most budget bytes; E2BIG when longer.
std::optional<QByteArray> valueOf(int fd, const QByteArray &name, qint64 budget) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        // Tested before the buffer is made, so an oversized value costs no memory.
        if (size > budget) {
            errno = E2BIG;
            return std::nullopt;
        }
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        if (got >= 0) {
            value.truncate(got);
            return value;
        }
        // ERANGE means the value grew after it was measured; the next round measures it again and
        // holds it to the budget again.
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// Collects the first error the attribute and ACL libraries report, with its errno.
struct LibraryErrors {
    error_context context; // first, so that the libraries' pointer is one to the whole
    // 0 until something has been reported.
    int error;
    char what[256];
};

__attribute__((format(printf, 2, 3))) void noteLibraryError(error_context *context,
                                                            const char *format, ...) {
    // Taken first, before another call can change errno.
    const int error = errno;
    // The context is the first member of a plain struct, so its address is also that of the whole.
    LibraryErrors *errors = reinterpret_cast<LibraryErrors *>(context);
    if (errors->error != 0)
        return;
    // A report that comes without an errno is stored as EIO, because 0 would read as no report.
    errors->error = error != 0 ? error : EIO;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errors->what, sizeof errors->what, format, arguments);
    va_end(arguments);
}

// What a copy step failed at: NotAllowed with why, or Failed (logged).
CopyResult failedCopy(const LibraryErrors &errors, QByteArrayView path, QByteArray &why) {
    const QByteArray text = QByteArray(errors.what) + ": " + std::strerror(errors.error);
    if (refused(errors.error)) {
        why = text;
        return CopyResult::NotAllowed;
    }
    qWarning("Settings file %.*s: cannot copy its attributes: %s", int(path.size()), path.data(),
             text.constData());
    return CopyResult::Failed;
}

// The flags that the owner of a regular file may set without privilege and that stay with
// its content: not append-only or immutable, which need CAP_LINUX_IMMUTABLE, nor data
// journalling, which needs CAP_SYS_RESOURCE.
constexpr int OwnerFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOCOW_FL;

// Errors by which a file system says it keeps no flags.
bool noFlags(int error) {
    return error == ENOTTY || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EINVAL;
}

// On false the cause is left in errno, which callers hand to noFlags().
bool getFlags(int fd, int &flags) {
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
}

} // namespace

// Adds up names and values from their sizes alone, without reading a value, and stops once the
// limit is passed. An empty result means the sizes could not be had, with the cause in errno.
std::optional<bool> attributesTooLarge(int fd) {
    const ssize_t listSize = ::flistxattr(fd, nullptr, 0);
    if (listSize < 0)
        return errno == ENOTSUP ? std::optional<bool>(false) : std::nullopt;
    // Names that pass the limit by themselves settle the answer before they are fetched.
    if (listSize > MaxCopiedAttributeBytes)
        return true;
    const std::optional<QByteArray> names = nameList(fd);
    if (!names)
        return std::nullopt;
    // The names count with their NULs, just as attributesOf() takes them off its budget, so both
    // apply the same limit: if it were 1000 and the names took 100, values of 900 in all would
    // still fit.
    qint64 total = names->size();
    for (const QByteArray &name : namesIn(*names)) {
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return std::nullopt;
        }
        total += size;
        if (total > MaxCopiedAttributeBytes)
            return true;
    }
    return false;
}

// Gives the whole set or nothing: an error on one value discards those already read, and a set
// over the limit ends with E2BIG. An attribute that vanishes between the listing and its reading
// is left out.
std::optional<Attributes> attributesOf(int fd) {
    const std::optional<QByteArray> names = nameList(fd);
    if (!names)
        return std::nullopt;
    qint64 budget = MaxCopiedAttributeBytes - names->size();
    if (budget < 0) {
        errno = E2BIG;
        return std::nullopt;
    }
    Attributes attributes;
    for (const QByteArray &name : namesIn(*names)) {
        std::optional<QByteArray> value = valueOf(fd, name, budget);
        if (!value) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            return std::nullopt;
        }
        // Each value narrows what the following ones may take, so the limit holds for the sum and
        // not per value.
        budget -= value->size();
        attributes.append({name, std::move(*value)});
    }
    // The kernel promises no order of names; once sorted, equal sets make equal lists.
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// Works in two steps: the libraries copy attributes and permissions across, then names that only
// the new file has are removed. The reason goes into why for NotAllowed alone. With a result other
// than Copied the new file may already be partly changed.
CopyResult copyAttributes(int from, int to, QByteArrayView path, QByteArray &why) {
    const QByteArray name = path.toByteArray();
    LibraryErrors errors{{noteLibraryError, nullptr, nullptr}, 0, {}};
    // With no check of its own given, attr_copy_fd leaves the ACL to perm_copy_fd.
    if (::attr_copy_fd(name.constData(), from, name.constData(), to, nullptr, &errors.context) !=
            0 ||
        ::perm_copy_fd(name.constData(), from, name.constData(), to, &errors.context) != 0) {
        // A call can fail without having reported anything; failedCopy() still needs a text and an
        // error number.
        if (errors.error == 0)
            std::snprintf(errors.what, sizeof errors.what, "copying attributes");
        errors.error = errors.error != 0 ? errors.error : EIO;
        return failedCopy(errors, path, why);
    }

    // Listed after the copying, which adds and replaces but does not take away what the new file
    // had of its own.
    const std::optional<QByteArray> wanted = nameList(from);
    const std::optional<QByteArray> present = nameList(to);
    if (!wanted || !present) {
        warnFailure(path, "list the extended attributes", errno);
        return CopyResult::Failed;
    }
    const QList<QByteArray> keep = namesIn(*wanted);
    for (const QByteArray &extra : namesIn(*present)) {
        // ENODATA means the attribute has already gone, which is the state wanted.
        if (keep.contains(extra) || ::fremovexattr(to, extra.constData()) == 0 || errno == ENODATA)
            continue;
        // Kept before the message is built, since allocating may change errno.
        const int error = errno;
        const QByteArray step = "remove " + extra + ", which the file lacks, from the new file";
        if (refused(error)) {
            why = "cannot " + step + ": " + std::strerror(error);
            return CopyResult::NotAllowed;
        }
        warnFailure(path, step.constData(), error);
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

// Gives the new file the old one's OwnerFlags and leaves its other flags as they are. A refusal,
// or a flag that does not stick, is NotAllowed with the reason in why; other errors are Failed.
CopyResult copyFlags(int from, int to, QByteArrayView path, QByteArray &why) {
    int had = 0;
    if (!getFlags(from, had)) {
        if (!noFlags(errno)) {
            warnFailure(path, "read its file flags", errno);
            return CopyResult::Failed;
        }
        // A file system that keeps no flags is treated as a file with none set.
        had = 0;
    }
    // Flags outside the mask are dropped here, so an immutable old file does not make the copy ask
    // for a privilege.
    had &= OwnerFlags;
    int has = 0;
    if (!getFlags(to, has)) {
        const int error = errno;
        // With nothing to carry over, a new file that cannot hold flags loses nothing.
        if (noFlags(error) && had == 0)
            return CopyResult::Copied;
        if (noFlags(error)) {
            why = "the new file takes no file flags";
            return CopyResult::NotAllowed;
        }
        warnFailure(path, "read the new file's flags", error);
        return CopyResult::Failed;
    }
    // Swaps the owner's bits and keeps the rest: if the mask were 0x0F, has 0x31 and had 0x02, the
    // result would be 0x30 | 0x02 = 0x32.
    const int wanted = (has & ~OwnerFlags) | had;
    // Without a difference the setting call is skipped, so a file system that can report flags but
    // not set them still counts as copied.
    if (wanted == has)
        return CopyResult::Copied;
    if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) {
        const int error = errno;
        if (refused(error) || noFlags(error)) {
            why = QByteArray("cannot give the new file flags ") + QByteArray::number(wanted, 16) +
                  ": " + std::strerror(error);
            return CopyResult::NotAllowed;
        }
        warnFailure(path, "give the new file the old one's flags", error);
        return CopyResult::Failed;
    }
    // A file system may take the call yet ignore a flag.
    if (!getFlags(to, has)) {
        warnFailure(path, "read the new file's flags", errno);
        return CopyResult::Failed;
    }
    // Compared within the mask, because the file system may hold other flags of its own on the new
    // file.
    if ((has & OwnerFlags) != had) {
        why = QByteArray("the new file kept flags ") + QByteArray::number(has & OwnerFlags, 16) +
              " instead of " + QByteArray::number(had, 16);
        return CopyResult::NotAllowed;
    }
    return CopyResult::Copied;
}

} // namespace settings
