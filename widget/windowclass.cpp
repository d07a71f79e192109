// SPDX-License-Identifier: MIT
#include "widget/windowclass.h"

#include <QStringList>
#include <algorithm>

namespace {

// Joins an instance name and the constant class name into one byte array, trying two candidate
// names before a constant.
const QString FallbackInstance = QStringLiteral("zorelik");
const QByteArray ClassName = QByteArrayLiteral("Zorelik");

bool latin1Name(const QString &name) {
    return !name.isEmpty() &&
           std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

} // namespace

QByteArray windowClassProperty(const QString &resourceName, const QString &executable) {
    // Takes what follows the last slash: /usr/bin/foo gives foo, and a name without a slash comes
    // back whole.
    const QString fileName = executable.section(QLatin1Char('/'), -1);
    QString instance = FallbackInstance;
    for (const QString &name : {resourceName, fileName}) {
        if (latin1Name(name)) {
            instance = name;
            break;
        }
    }
    return instance.toLatin1() + '\0' + ClassName + '\0';
}
