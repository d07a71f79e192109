// SPDX-License-Identifier: MIT
#include "settings/settingspath.h"

namespace settings {

QString settingsPathFor(const QString &executablePath) {
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    const qsizetype stemLength = dot > slash ? dot : executablePath.size();
    return executablePath.first(stemLength) + QLatin1StringView(".ini");
}

} // namespace settings
