// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "testfiles.h"

// File system helpers for the settings file tests; they check their own steps.

inline ino_t inodeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline mode_t modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

inline void setMode(const QString &path, mode_t mode) {
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

inline void symlink(const QByteArray &target, const QString &link) {
    QCOMPARE(::symlink(target.constData(), QFile::encodeName(link).constData()), 0);
}

inline QByteArray readLinkText(const QString &link) {
    QByteArray text(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text.data(), 4096);
    return n < 0 ? QByteArray("(no link)") : text.first(n);
}

// What lies at a path, down to the inode, owner and allocated blocks, so that any
// replacement or rewrite shows.
inline QString describe(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    QString text = QStringLiteral("type %1 mode %2 owner %3:%4 inode %5 size %6 blocks %7 "
                                  "mtime %8.%9")
                       .arg(info.st_mode & S_IFMT)
                       .arg(info.st_mode & 07777, 0, 8)
                       .arg(info.st_uid)
                       .arg(info.st_gid)
                       .arg(info.st_ino)
                       .arg(info.st_size)
                       .arg(info.st_blocks)
                       .arg(info.st_mtim.tv_sec)
                       .arg(info.st_mtim.tv_nsec);
    if (S_ISLNK(info.st_mode))
        text += " -> " + QString::fromLocal8Bit(readLinkText(path));
    return text;
}

// Everything in a folder, hidden files included.
inline QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Permission tests mean nothing to a process that may override permissions (root).
inline bool permissionIgnored(const QString &path, int access) {
    return ::access(QFile::encodeName(path).constData(), access) == 0;
}

// A file's extended attributes by name (its ACL among them), links not followed; a marker
// entry when they cannot be read.
using Xattrs = QMap<QByteArray, QByteArray>;
inline Xattrs xattrsOf(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray names(65536, '\0');
    const ssize_t size = ::llistxattr(name.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return {{"(unreadable)", {}}};
    Xattrs attributes;
    for (const QByteArray &attribute : names.first(size).split('\0')) {
        if (attribute.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t length = ::lgetxattr(name.constData(), attribute.constData(), value.data(),
                                           size_t(value.size()));
        attributes.insert(attribute, length < 0 ? QByteArray("(unreadable)") : value.first(length));
    }
    return attributes;
}
