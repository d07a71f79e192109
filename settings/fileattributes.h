// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

namespace settings {

// A file's extended attributes as this process may see them, by name: user.*, security.*,
// the POSIX ACL in system.posix_acl_access, trusted.* for root.
using Attributes = QList<QPair<QByteArray, QByteArray>>;

// nullopt with errno set when they cannot be read.
std::optional<Attributes> attributesOf(int fd);

enum class CopyResult {
    Copied,
    NotAllowed, // this process may not give the file one of them, or the file system none
    Failed,     // errno set
};

// Gives the file open as to exactly the attributes from has: each is set unless it is there
// already with that value, and those from lacks, such as an ACL inherited from the folder's
// default, are removed.
CopyResult copyAttributes(int from, int to, QByteArrayView path);

} // namespace settings
