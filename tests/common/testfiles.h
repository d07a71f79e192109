// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Windows-1251 bytes for test fixtures, spelled out here so that the fixtures do not depend on
// the converter under test. Covers ASCII, А..я and the Ukrainian letters outside that block.
inline QByteArray win1251(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes += char(u);
        } else if (u >= u'А' && u <= u'я') {
            bytes += char(0xC0 + (u - u'А'));
        } else {
            switch (u) {
            case u'Ґ':
                bytes += '\xA5';
                break;
            case u'ґ':
                bytes += '\xB4';
                break;
            case u'Є':
                bytes += '\xAA';
                break;
            case u'є':
                bytes += '\xBA';
                break;
            case u'І':
                bytes += '\xB2';
                break;
            case u'і':
                bytes += '\xB3';
                break;
            case u'Ї':
                bytes += '\xAF';
                break;
            case u'ї':
                bytes += '\xBF';
                break;
            default:
                qFatal("win1251: no fixture byte for U+%04X", unsigned(u));
            }
        }
    }
    return bytes;
}

// Writes a whole file; false, with the reason logged, when that fails. Use as
// QVERIFY(writeFile(...)) so that a failed write ends the test there.
[[nodiscard]] inline bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("writeFile %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// A whole file, or a marker that no fixture holds when it cannot be read.
inline QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}
