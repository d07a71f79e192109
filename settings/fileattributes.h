// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <optional>

namespace settings {

// A file's extended attributes as this process may see them, by name: user.*, security.*,
// the POSIX ACL in system.posix_acl_access, trusted.* for root.
using Attributes = QList<QPair<QByteArray, QByteArray>>;

// Far more attribute bytes (names and values) than any settings file carries: past this a
// file is rewritten in place, where it keeps them, rather than copied to a new one, which
// would cost as much memory and time.
inline constexpr qint64 MaxCopiedAttributeBytes = qint64(1) << 20;

// Whether the file's attribute names and values come to more than MaxCopiedAttributeBytes,
// told by their sizes alone; nullopt with errno set when they cannot be listed.
std::optional<bool> attributesTooLarge(int fd);

// nullopt with errno set when they cannot be read, E2BIG when over MaxCopiedAttributeBytes.
std::optional<Attributes> attributesOf(int fd);

enum class CopyResult {
    Copied,
    NotAllowed, // this process may not give the file one of them, or the file system none
    Failed,     // logged
};

// Gives the file open as to the attributes of from (attr_copy_fd, which leaves out what
// /etc/xattr.conf says to) and its permissions, the ACL among them (perm_copy_fd); attributes
// from lacks, such as an ACL inherited from the folder's default, are removed. On NotAllowed,
// why says what could not be kept.
CopyResult copyAttributes(int from, int to, QByteArrayView path, QByteArray &why);

// Gives the file open as to the file flags (chattr) of from that its owner may set: no dump,
// no access time, synchronous updates and the like; to's others stay.
CopyResult copyFlags(int from, int to, QByteArrayView path, QByteArray &why);

} // namespace settings
