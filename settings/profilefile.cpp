// SPDX-License-Identifier: MIT
#include "settings/profilefile.h"

#include "settings/fileio.h"
#include "settings/filelock.h"
#include "settings/filereplace.h"
#include "settings/linktarget.h"
#include "settings/profileint.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace settings {

namespace {

// Never blocking (a FIFO swapped in after the check) and never taking a terminal.
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A reader waits for a writer only as long as a start may: then it reads what is there.
constexpr int ReadPatienceMs = 2000;

// Writers that replace the file make a waiting writer look again; this many rounds only a
// file replaced over and over, without end, can take.
constexpr int WriteAttempts = 50;

// The file's bytes, empty when there is no file; nullopt (logged) when something is there
// that cannot be read as a settings file. Read under a shared lock, so that no rewrite in
// place is seen half done.
std::optional<QByteArray> readProfile(const QByteArray &name) {
    if (name.isEmpty()) {
        qWarning("Settings file: the program's own path is unknown, so is the file's");
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return QByteArray();
        warnFailure(name, "look it up", errno);
        return std::nullopt;
    }
    // Checked before opening: opening a device can have effects of its own.
    if (!isSettingsFile(info, name))
        return std::nullopt;
    const UniqueFd file(::open(name.constData(), O_RDONLY | OpenFlags));
    if (!file.valid()) {
        warnFailure(name, "open it", errno);
        return std::nullopt;
    }
    if (::fstat(file.get(), &info) != 0) {
        warnFailure(name, "check it", errno);
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode))
        lockShared(file.get(), name, ReadPatienceMs); // a failure is logged; the read goes on
    return readWholeFile(file.get(), info, name);
}

QByteArray utf8(const QString &text) {
    return text.toUtf8();
}

enum class Attempt { Done, Failed, Again };

// The file at a write's target, open read-write; invalid when there is none.
struct TargetFile {
    UniqueFd fd;
    struct stat info {};
    // Another process held the lock for all of the wait: the file was opened without it.
    bool lockedByOther = false;
    qint64 waitedMs = 0;
};

// The lock is flock() on the settings file itself, not on a lock file beside it: a shared
// install's folder takes no lock file, while its file is writable and stays the same inode.
// A writer that replaces the file holds the lock on the old file and on the new one until the
// folder is synced (see replaceFile); whoever gets the old file's lock after that finds
// another file at the path and starts over with that one.
//
// Opens the file at target read-write and locks it, waiting until deadline; Again when it was
// replaced or removed meanwhile. Done with the file left invalid: there is none, a new one is
// to be made.
Attempt openLocked(const QByteArray &target, TargetFile &file, LockClock::time_point deadline) {
    struct stat &info = file.info;
    if (::stat(target.constData(), &info) != 0) {
        if (errno == ENOENT)
            return Attempt::Done;
        warnFailure(target, "look it up", errno);
        return Attempt::Failed;
    }
    if (!isSettingsFile(info, target))
        return Attempt::Failed;
    // The path is resolved already: a link there now was put in meanwhile.
    file.fd.reset(::open(target.constData(), O_RDWR | O_NOFOLLOW | OpenFlags));
    if (!file.fd.valid()) {
        if (errno == ENOENT)
            return Attempt::Again;
        warnFailure(target, "open it for reading and writing", errno);
        return Attempt::Failed;
    }
    const LockClock::time_point start = LockClock::now();
    if (lockExclusive(file.fd.get(), target, deadline) == LockResult::Failed) {
        if (errno != EWOULDBLOCK)
            return Attempt::Failed;
        file.lockedByOther = true;
        file.waitedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(LockClock::now() - start).count();
    }
    struct stat now {};
    if (::fstat(file.fd.get(), &info) != 0) {
        warnFailure(target, "check it", errno);
        return Attempt::Failed;
    }
    const bool gone = ::lstat(target.constData(), &now) != 0;
    if (gone && errno != ENOENT) {
        warnFailure(target, "look it up", errno);
        return Attempt::Failed;
    }
    if (gone || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
        file.fd.reset();
        return Attempt::Again;
    }
    return Attempt::Done;
}

// One line on what a save did while another process held the file's lock.
void noteLockedByOther(const QByteArray &target, const TargetFile &file, const char *outcome) {
    const QByteArray holders = lockHolders(file.info);
    qWarning("Settings file %s: %s held its lock for all of %lld ms; %s", target.constData(),
             holders.isEmpty() ? "another process" : holders.constData(),
             static_cast<long long>(file.waitedMs), outcome);
}

// One save of all the values at target: one read, one change, one replace or rewrite.
Attempt writeOnce(const QByteArray &target, const QList<IniValue> &values,
                  LockClock::time_point deadline) {
    // Read and write through one descriptor, so that an in-place rewrite changes the very
    // file that was read. An unreadable file is not replaced by a fresh one: that would lose
    // its other lines; nor is a read-only one.
    TargetFile file;
    const Attempt opened = openLocked(target, file, deadline);
    if (opened != Attempt::Done)
        return opened;
    QByteArray before;
    if (file.fd.valid()) {
        std::optional<QByteArray> bytes = readWholeFile(file.fd.get(), file.info, target);
        if (!bytes)
            return Attempt::Failed;
        before = std::move(*bytes);
    }

    IniDocument document(before);
    for (const IniValue &value : values) {
        if (!document.setValue(value.section, value.key, QByteArray::number(value.value))) {
            qWarning("Settings file %s: [%s] %s cannot be written as a key", target.constData(),
                     utf8(value.section).constData(), utf8(value.key).constData());
            return Attempt::Failed;
        }
    }
    // Larger than any start would read: the values would be lost from then on.
    if (document.bytes().size() > MaxSettingsFileSize) {
        qWarning("Settings file %s: would grow past %lld bytes", target.constData(),
                 static_cast<long long>(MaxSettingsFileSize));
        return Attempt::Failed;
    }
    if (document.bytes() == before) {
        if (file.lockedByOther)
            noteLockedByOther(target, file, "it needed no change");
        return Attempt::Done;
    }

    // A file of several names is changed in place, so that every name sees the change.
    QByteArray whyNotReplaced = "it has more than one name";
    if (!file.fd.valid() || file.info.st_nlink <= 1) {
        const int existingFd = file.fd.valid() ? file.fd.get() : -1;
        switch (replaceFile(target, document.bytes(), existingFd,
                            file.fd.valid() ? &file.info : nullptr, whyNotReplaced)) {
        case ReplaceResult::Replaced:
            // The rename is atomic on its own: the lock only orders the program's saves.
            if (file.lockedByOther)
                noteLockedByOther(target, file, "replaced it without the lock");
            return Attempt::Done;
        case ReplaceResult::Failed:
            return Attempt::Failed;
        case ReplaceResult::Exists:
            return Attempt::Again;
        case ReplaceResult::NotHere:
            break;
        }
    }
    if (!file.fd.valid()) {
        qWarning("Settings file %s: cannot create it: %s", target.constData(),
                 whyNotReplaced.constData());
        return Attempt::Failed;
    }
    // A holder stopped in the middle of its own rewrite could resume over this one.
    if (file.lockedByOther) {
        noteLockedByOther(
            target, file,
            ("not rewriting it in place without the lock (" + whyNotReplaced + ')').constData());
        return Attempt::Failed;
    }
    if (!rewriteInPlace(file.fd.get(), target, before, document.bytes()))
        return Attempt::Failed;
    if (!file.fd.close()) {
        // Synced already: what the file holds is the new content.
        warnFailure(target, "close it", errno);
    }
    return Attempt::Done;
}

} // namespace

ProfileFile::ProfileFile(QByteArray path, QString shownPath)
    : m_path(std::move(path)), m_shownPath(std::move(shownPath)) {}

ProfileFile::ProfileFile(const QString &path) : ProfileFile(QFile::encodeName(path), path) {}

QList<std::optional<qint32>> ProfileFile::readIntegers(const QList<IniKey> &keys) const {
    QList<std::optional<qint32>> result(keys.size());
    try {
        const std::optional<QByteArray> bytes = readProfile(m_path);
        if (!bytes)
            return result;
        const QList<std::optional<QByteArray>> texts = IniDocument(*bytes).values(keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (texts[i])
                result[i] = parseProfileInt(*texts[i]);
        }
    } catch (const std::exception &error) {
        // Out of memory, or no Windows-1251 converter: the defaults stand.
        qWarning("Settings file %s: cannot read it: %s", m_path.constData(), error.what());
        result.fill(std::nullopt);
    }
    return result;
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const {
    return readIntegers({{section, key}}).front().value_or(defaultValue);
}

bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeValues(const QList<IniValue> &values, std::chrono::milliseconds lockWait) {
    bool written = false;
    try {
        written = tryWriteValues(values, lockWait);
    } catch (const std::exception &error) {
        // Out of memory or no Windows-1251 converter: the values are not stored all the same.
        qWarning("Settings file %s: cannot write it: %s", m_path.constData(), error.what());
    }
    if (!written)
        throw WriteError(("Unable to write to " + m_shownPath).toStdString());
}

bool ProfileFile::tryWriteValues(const QList<IniValue> &values,
                                 std::chrono::milliseconds lockWait) {
    if (m_path.isEmpty()) {
        qWarning("Settings file: the program's own path is unknown, so is the file's");
        return false;
    }
    // One wait for the whole save, however often the file is replaced meanwhile.
    const LockClock::time_point deadline = LockClock::now() + lockWait;
    for (int attempt = 0; attempt < WriteAttempts; ++attempt) {
        // Resolved each time: a link may lead elsewhere by now.
        const std::optional<QByteArray> target = resolveWriteTarget(m_path);
        if (!target)
            return false;
        switch (writeOnce(*target, values, deadline)) {
        case Attempt::Done:
            return true;
        case Attempt::Failed:
            return false;
        case Attempt::Again:
            break;
        }
    }
    qWarning("Settings file %s: replaced by others %d times while waiting to write it",
             m_path.constData(), WriteAttempts);
    return false;
}

} // namespace settings
