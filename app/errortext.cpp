// SPDX-License-Identifier: MIT
#include "app/errortext.h"

// Turns "Failed" into "Failed." but leaves "Failed!", as '!' sorts below '.'.
QString errorMessageText(const QString &text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}
