// SPDX-License-Identifier: MIT
#include "settings/filereplace.h"

#include "settings/fileattributes.h"
#include "settings/fileio.h"
#include "settings/filelock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

// Errors by which a folder refuses a new file while an existing file may still be rewritten.
bool refusesNewFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

constexpr QByteArrayView TempSuffix = ".tmp";
constexpr int TempRandomLength = 6;
constexpr int TempAttempts = 100;

// ".<name>.<pid>.<random>.tmp": hidden beside the file. The process id only tells a reader
// whose it was; whether its writer still runs is told by the lock the writer holds on it.
QByteArray tempName(const QByteArray &name) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray random(TempRandomLength, Qt::Uninitialized);
    for (char &c : random)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return '.' + name + '.' + QByteArray::number(::getpid()) + '.' + random +
           TempSuffix.toByteArray();
}

// Whether entry is named as one of name's temporary files.
bool isTempOf(QByteArrayView entry, QByteArrayView name) {
    if (!entry.startsWith('.') || !entry.endsWith(TempSuffix))
        return false;
    QByteArrayView rest = entry.sliced(1);
    if (!rest.startsWith(name) || rest.size() < name.size() + 1 + TempSuffix.size() ||
        rest[name.size()] != '.')
        return false;
    rest = rest.sliced(name.size() + 1).chopped(TempSuffix.size()); // "<pid>.<random>"
    const qsizetype dot = rest.size() - TempRandomLength - 1;
    if (dot < 1 || rest[dot] != '.' || rest.front() == '0')
        return false;
    return std::all_of(rest.begin(), rest.begin() + dot,
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry name in dir is the file open as fd.
bool namesFile(int dir, const char *name, int fd) {
    struct stat named {
    }, open{};
    return ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           sameFile(named, open);
}

// Temporary files of this file that no writer holds: a writer killed between naming its file
// and renaming it. A live writer holds a lock on its file from before it has a name, in
// whatever process or PID namespace it runs. One this process may not open stays.
void removeAbandonedTemps(int dir, const QByteArray &folder, const QByteArray &name) {
    const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!entries) {
        warnFailure(folder, "list the folder", errno);
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTempOf(entry->d_name, name))
            continue;
        // Opening a device can have effects of its own.
        struct stat info {};
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // Read-write where it may: NFS locks a file exclusively only then.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        UniqueFd temp(::openat(dir, entry->d_name, O_RDWR | flags));
        if (!temp.valid() && errno == EACCES)
            temp.reset(::openat(dir, entry->d_name, O_RDONLY | flags));
        if (!temp.valid() || ::fstat(temp.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !tryLockExclusive(temp.get()) || !namesFile(dir, entry->d_name, temp.get()))
            continue;
        if (::unlinkat(dir, entry->d_name, 0) != 0)
            warnFailure(folder + '/' + entry->d_name, "remove the abandoned temporary file", errno);
    }
    ::closedir(entries);
}

struct TempFile {
    UniqueFd fd;
    UniqueFd lock;   // a second descriptor of fd's, holding the lock after fd is closed
    QByteArray name; // empty while the file has none
};

// Locked before anyone can find the file: no clean-up takes it for abandoned. errno on failure.
bool lockTemp(TempFile &temp) {
    if (!tryLockExclusive(temp.fd.get()) && errno != ENOLCK && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        return false; // without locks on this file system, clean-up leaves every temporary file
    temp.lock.reset(::fcntl(temp.fd.get(), F_DUPFD_CLOEXEC, 0));
    return temp.lock.valid();
}

// An unnamed file where the file system has them and /proc can name it later, so that a
// writer killed while writing leaves nothing behind; else a new name. Locked. errno on failure.
std::optional<TempFile> createTemp(int dir, const QByteArray &name, mode_t mode) {
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            TempFile temp{UniqueFd(fd), {}, {}};
            if (!lockTemp(temp))
                return std::nullopt;
            return temp;
        }
        if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL)
            return std::nullopt;
    }
    for (int attempt = 0; attempt < TempAttempts; ++attempt) {
        QByteArray candidate = tempName(name);
        const int fd = ::openat(dir, candidate.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno != EEXIST)
                return std::nullopt;
            continue;
        }
        TempFile temp{UniqueFd(fd), {}, std::move(candidate)};
        // Before the lock, a clean-up may take it for abandoned: then it holds the lock and
        // removes the file, or has removed it already.
        if (!lockTemp(temp)) {
            if (errno == EWOULDBLOCK)
                continue;
            const int error = errno;
            ::unlinkat(dir, temp.name.constData(), 0);
            errno = error;
            return std::nullopt;
        }
        if (namesFile(dir, temp.name.constData(), temp.fd.get()))
            return temp;
    }
    errno = EEXIST;
    return std::nullopt;
}

// Links an unnamed temporary file into the folder. errno on failure.
bool nameTemp(TempFile &temp, int dir, const QByteArray &name) {
    if (!temp.name.isEmpty())
        return true;
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(temp.fd.get());
    for (int attempt = 0; attempt < TempAttempts; ++attempt) {
        QByteArray candidate = tempName(name);
        if (::linkat(AT_FDCWD, fdPath.constData(), dir, candidate.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            temp.name = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

ReplaceResult replaceFile(const QByteArray &target, QByteArrayView bytes, int existingFd,
                          const struct stat *existing, QByteArray &whyNotHere) {
    const auto notHere = [&whyNotHere](const char *step, int error) {
        whyNotHere = QByteArray("cannot ") + step + ": " + std::strerror(error);
        return ReplaceResult::NotHere;
    };
    const QByteArray folder = folderOf(target);
    const QByteArray name = nameOf(target);
    const UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        const int error = errno;
        if (refusesNewFile(error))
            return notHere("open the folder", error);
        warnFailure(folder, "open the folder", error);
        return ReplaceResult::Failed;
    }
    if (existing) {
        // Checked by their sizes before any is read or copied.
        const std::optional<bool> tooLarge = attributesTooLarge(existingFd);
        if (!tooLarge) {
            warnFailure(target, "list its extended attributes", errno);
            return ReplaceResult::Failed;
        }
        if (*tooLarge) {
            whyNotHere = "its extended attributes come to more than " +
                         QByteArray::number(MaxCopiedAttributeBytes) + " bytes";
            return ReplaceResult::NotHere;
        }
    }
    removeAbandonedTemps(dir.get(), folder, name);
    // An existing file's copy is private until it has the old file's owner, attributes and
    // mode; the group bits of 0600 also mask out whatever a folder's default ACL grants.
    std::optional<TempFile> temp = createTemp(dir.get(), name, existing ? 0600 : 0666);
    if (!temp) {
        const int error = errno;
        if (refusesNewFile(error))
            return notHere("create a temporary file in the folder", error);
        warnFailure(folder, "create a temporary file in the folder", error);
        return ReplaceResult::Failed;
    }
    const auto discard = [&](ReplaceResult result = ReplaceResult::Failed) {
        temp->fd.reset();
        if (!temp->name.isEmpty() && ::unlinkat(dir.get(), temp->name.constData(), 0) != 0)
            warnFailure(folder + '/' + temp->name, "remove the temporary file", errno);
        return result;
    };
    const auto fail = [&](const char *step, int error) {
        warnFailure(target, step, error);
        return discard();
    };
    // A step after the new file took the old one's place failed: the new value is in place.
    const auto keptAnyway = [&](const char *step, int error) {
        warnFailure(target, step, error);
        qWarning("Settings file %s: the new content is in place all the same", target.constData());
        return ReplaceResult::Replaced;
    };
    const int fd = temp->fd.get();

    if (existing) {
        struct stat created {};
        if (::fstat(fd, &created) != 0)
            return fail("check the temporary file", errno);
        if (created.st_uid != existing->st_uid || created.st_gid != existing->st_gid) {
            const uid_t owner = created.st_uid != existing->st_uid ? existing->st_uid : uid_t(-1);
            const gid_t group = created.st_gid != existing->st_gid ? existing->st_gid : gid_t(-1);
            if (::fchown(fd, owner, group) != 0) {
                if (errno != EPERM)
                    return fail("give the new file the old one's owner", errno);
                whyNotHere = "a new file cannot keep owner " +
                             QByteArray::number(existing->st_uid) + " and group " +
                             QByteArray::number(existing->st_gid);
                return discard(ReplaceResult::NotHere);
            }
        }
        // The ACL, every other attribute and the flags, or the file is rewritten in place,
        // where it keeps them: a copy without them would give other users the old ACL mask as
        // group rights.
        for (const auto copy : {copyAttributes, copyFlags}) {
            switch (copy(existingFd, fd, target, whyNotHere)) {
            case CopyResult::Copied:
                break;
            case CopyResult::NotAllowed:
                return discard(ReplaceResult::NotHere);
            case CopyResult::Failed:
                return discard();
            }
        }
        // After fchown(), which clears the set-id bits; with an ACL, the group bits are its mask.
        const mode_t mode = existing->st_mode & 07777;
        if (::fchmod(fd, mode) != 0)
            return fail("give the new file the old one's mode", errno);
        if (::fstat(fd, &created) != 0)
            return fail("check the temporary file", errno);
        const std::optional<Attributes> had = attributesOf(existingFd);
        if (!had && errno == E2BIG) { // grown meanwhile
            whyNotHere = "its extended attributes have grown too large to copy";
            return discard(ReplaceResult::NotHere);
        }
        const std::optional<Attributes> has = had ? attributesOf(fd) : std::nullopt;
        if (!had || !has)
            return fail("check the extended attributes", errno);
        if ((created.st_mode & 07777) != mode || *has != *had) {
            whyNotHere = "a new file did not keep mode " + QByteArray::number(mode, 8) +
                         " and the extended attributes";
            return discard(ReplaceResult::NotHere);
        }
    }

    if (!writeAllAt(fd, bytes, 0))
        return fail("write the temporary file", errno);
    if (::fsync(fd) != 0)
        return fail("sync the temporary file", errno);
    if (!nameTemp(*temp, dir.get(), name))
        return fail("link the temporary file into the folder", errno);
    // The lock stays with the second descriptor until the folder is synced.
    if (!temp->fd.close())
        return fail("close the temporary file", errno);

    const char *tempName = temp->name.constData();
    if (existing) {
        if (::renameat2(dir.get(), tempName, dir.get(), name.constData(), RENAME_EXCHANGE) == 0) {
            // The old file now has the temporary name, to go back should the folder not sync.
            if (::fsync(dir.get()) != 0) {
                const int error = errno;
                if (::renameat2(dir.get(), tempName, dir.get(), name.constData(),
                                RENAME_EXCHANGE) != 0) {
                    warnFailure(target, "put the old file back", errno);
                    if (::unlinkat(dir.get(), tempName, 0) != 0)
                        warnFailure(folder + '/' + temp->name, "remove the old file", errno);
                    return keptAnyway("sync the folder", error);
                }
                return fail("sync the folder", error);
            }
            if (::unlinkat(dir.get(), tempName, 0) != 0)
                warnFailure(folder + '/' + temp->name, "remove the old file", errno);
            return ReplaceResult::Replaced;
        }
        if (!unsupported(errno))
            return fail("put the new file in place", errno);
        // No exchange on this file system: a plain rename, which a failed sync cannot undo.
        if (::renameat(dir.get(), tempName, dir.get(), name.constData()) != 0)
            return fail("put the new file in place", errno);
        if (::fsync(dir.get()) != 0)
            return keptAnyway("sync the folder", errno);
        return ReplaceResult::Replaced;
    }

    // A new file: one that another writer put there meanwhile is not replaced.
    if (::renameat2(dir.get(), tempName, dir.get(), name.constData(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (unsupported(error)) { // a second name, then the temporary one removed
            if (::linkat(dir.get(), tempName, dir.get(), name.constData(), 0) == 0) {
                if (::unlinkat(dir.get(), tempName, 0) != 0)
                    warnFailure(folder + '/' + temp->name, "remove the temporary file", errno);
                temp->name.clear();
                error = 0;
            } else {
                error = errno;
            }
        }
        if (error == EEXIST)
            return discard(ReplaceResult::Exists);
        if (error != 0)
            return fail("put the new file in place", error);
    }
    if (::fsync(dir.get()) != 0) {
        const int error = errno;
        if (::unlinkat(dir.get(), name.constData(), 0) != 0) {
            warnFailure(target, "remove the new file again", errno);
            return keptAnyway("sync the folder", error);
        }
        warnFailure(target, "sync the folder", error);
        return ReplaceResult::Failed;
    }
    return ReplaceResult::Replaced;
}

namespace {

// Space for the first size bytes, reserved without changing a byte of the file.
bool reserve(int fd, QByteArrayView path, qsizetype size, qsizetype oldSize) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        warnFailure(path, "reserve space for the new content", errno);
        return false;
    }
    // The C library then reserves by writing zero bytes where there are none yet, which may
    // lengthen the file: its length is put back on failure.
    const int error = ::posix_fallocate(fd, 0, off_t(size));
    if (error == 0)
        return true;
    warnFailure(path, "reserve space for the new content", error);
    if (size > oldSize && ::ftruncate(fd, off_t(oldSize)) != 0)
        warnFailure(path, "put its length back", errno);
    return false;
}

// Whether the file open as fd holds exactly bytes.
bool holds(int fd, QByteArrayView bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != off_t(bytes.size()))
        return false;
    QByteArray content(bytes.size(), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::pread(fd, content.data() + done, size_t(content.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return content == bytes;
}

// A shorter content goes over the old one with blank lines after it, up to
// the old length, before the file is cut: a kill between the two then leaves
// the new values and some blank lines, not the old file's last bytes.
QByteArray withBlankLinesTo(QByteArrayView content, qsizetype length) {
    QByteArray padded = content.toByteArray();
    const qsizetype gap = length - content.size();
    if (gap <= 0)
        return padded;
    if (gap % 2 != 0)
        padded += '\n';
    padded += QByteArray("\r\n").repeated(gap / 2);
    return padded;
}

} // namespace

bool rewriteInPlace(int fd, QByteArrayView path, QByteArrayView before, QByteArrayView after) {
    const QByteArray written = withBlankLinesTo(after, before.size());
    const qsizetype common = std::min(before.size(), written.size());
    qsizetype from = 0;
    while (from < common && before[from] == written[from])
        ++from;
    if (!after.isEmpty() && !reserve(fd, path, after.size(), before.size()))
        return false;

    const char *failedStep = nullptr;
    if (!writeAllAt(fd, QByteArrayView(written).sliced(from), off_t(from)))
        failedStep = "write the new content";
    else if (after.size() < before.size() && ::ftruncate(fd, off_t(after.size())) != 0)
        failedStep = "cut it to its new length";
    else if (::fsync(fd) != 0)
        failedStep = "sync it";
    if (!failedStep)
        return true;
    warnFailure(path, failedStep, errno);
    if (writeAllAt(fd, before.sliced(from), off_t(from)) &&
        ::ftruncate(fd, off_t(before.size())) == 0 && ::fsync(fd) == 0)
        return false;
    warnFailure(path, "put the old content back", errno);
    if (holds(fd, after)) {
        qWarning("Settings file %.*s: the new content is in place all the same", int(path.size()),
                 path.data());
        return true;
    }
    return false;
}

} // namespace settings
