// SPDX-License-Identifier: MIT
#pragma once

// Failures of single system calls on demand, for the failure paths that no real file system
// produces when asked. This program's own definitions of the calls below stand in for the C
// library's; unless a failure is armed they pass every call on.
//
// fsync, pwrite, fallocate, ftruncate, fchown, fchmod, linkat, renameat, renameat2, unlinkat,
// and "openat(create)": openat() creating a file (O_CREAT or O_TMPFILE).
namespace faults {

// The count-th call from now (1: the next) of function fails with error, once. Several
// functions may be armed at a time.
void arm(const char *function, int count, int error);
// Whether the armed failure of function has happened.
bool fired(const char *function);
void disarmAll();

} // namespace faults
