// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <exception>

inline const QString ApplicationTitle = QStringLiteral("Зорелік 2008");

// The application's one error reporter: a modal box with the error icon,
// the application title as caption and a single OK button.
void reportError(const QString &text);

// Runs a handler that can fail and hands any error to the reporter, so that
// no exception ever unwinds through Qt's frames.
template <typename Handler> void guarded(Handler &&handler) {
    try {
        handler();
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(QString());
    }
}
