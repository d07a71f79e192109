// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The text the error box shows: a full stop is added unless the text is
// empty or already ends in a character that sorts at or below '.'.
QString errorMessageText(const QString &text);
