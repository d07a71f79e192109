// SPDX-License-Identifier: MIT
#include "faults.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Makes chosen system calls fail on demand by defining functions with the C library's names in the
// test program. A test arms a failure, runs the code under test, asks fired() whether the failure
// was reached, and calls disarmAll() to clear the slots. Each wrapper first asks failNow(), which
// counts down the matching slot in the shared array; if no failure is due, the wrapper forwards to
// the next definition, found with dlsym().
struct Fault {
    const char *function = nullptr;
    int countdown = 0;
    int error = 0;
    bool fired = false;
};

// A slot is free while its function is null. A fired slot stays taken so that fired() can still
// report it, until disarmAll() empties the array.
std::array<Fault, 4> armed;

bool failNow(const char *function) {
    for (Fault &fault : armed) {
        // The null test comes first because strcmp() may not be given a null pointer. Skipping
        // fired slots lets a later slot for the same function take its turn.
        if (!fault.function || fault.fired || std::strcmp(fault.function, function) != 0)
            continue;
        // With a count of 2, the first call lowers it to 1 and passes; the second lowers it to 0
        // and fails. Returning here keeps one call from counting down two slots.
        if (--fault.countdown > 0)
            return false;
        fault.fired = true;
        errno = fault.error;
        return true;
    }
    return false;
}

// RTLD_NEXT searches past this program's own definition. A plain lookup could find the wrapper
// again and recurse without end.
template <typename Function> Function real(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace faults {

// Only the pointer is stored, so the name must outlive the armed failure; a string literal does. A
// fifth failure without disarmAll() in between aborts the program.
void arm(const char *function, int count, int error) {
    for (Fault &fault : armed) {
        if (!fault.function) {
            fault = {function, count, error, false};
            return;
        }
    }
    std::abort();
}

bool fired(const char *function) {
    for (const Fault &fault : armed) {
        if (fault.function && std::strcmp(fault.function, function) == 0)
            return fault.fired;
    }
    return false;
}

void disarmAll() {
    armed = {};
}

} // namespace faults

// The name is turned into a string for both the slot match and the lookup, so it must be the exact
// symbol name. The static pointer is looked up once per wrapper, on the first call that is passed
// on.
#define PASS_ON(name, Signature, ...)                                                              \
    do {                                                                                           \
        if (failNow(#name))                                                                        \
            return -1;                                                                             \
        static const auto call = real<Signature>(#name);                                           \
        return call(__VA_ARGS__);                                                                  \
    } while (0)

extern "C" {

int fsync(int fd) {
    PASS_ON(fsync, int (*)(int), fd);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset) {
    PASS_ON(pwrite, ssize_t(*)(int, const void *, size_t, off_t), fd, data, size, offset);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    PASS_ON(fallocate, int (*)(int, int, off_t, off_t), fd, mode, offset, length);
}

// noexcept matches the C library's own declaration, as C++ requires of a redeclaration. The
// wrappers without it are for calls declared without it.
int ftruncate(int fd, off_t length) noexcept {
    PASS_ON(ftruncate, int (*)(int, off_t), fd, length);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
    PASS_ON(fchown, int (*)(int, uid_t, gid_t), fd, owner, group);
}

int fchmod(int fd, mode_t mode) noexcept {
    PASS_ON(fchmod, int (*)(int, mode_t), fd, mode);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) noexcept {
    PASS_ON(linkat, int (*)(int, const char *, int, const char *, int), fromDir, from, toDir, to,
            flags);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept {
    PASS_ON(renameat, int (*)(int, const char *, int, const char *), fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned flags) noexcept {
    PASS_ON(renameat2, int (*)(int, const char *, int, const char *, unsigned), fromDir, from,
            toDir, to, flags);
}

int unlinkat(int dir, const char *path, int flags) noexcept {
    PASS_ON(unlinkat, int (*)(int, const char *, int), dir, path, flags);
}

int openat(int dir, const char *path, int flags, ...) {
    mode_t mode = 0;
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; testing for any of
    // them would take opening a folder for creating a file.
    const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (creates) {
        va_list args;
        va_start(args, flags);
        // The mode argument is only required when a file is created, so it is read only then.
        // Otherwise 0 is passed on, which the call ignores.
        mode = mode_t(va_arg(args, int));
        va_end(args);
        if (failNow("openat(create)"))
            return -1;
    }
    static const auto call = real<int (*)(int, const char *, int, ...)>("openat");
    return call(dir, path, flags, mode);
}

} // extern "C"
