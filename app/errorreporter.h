// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <exception>

inline const QString ApplicationTitle = QStringLiteral("Зорелік 2008");

// The application's one error reporter: a modal box with the error icon,
// the application title as caption and a single OK button.
void reportError(const QString &text);

// The reporter where a box would help no one: the display is gone, or the
// box would hold up the end of the session. One line on stderr, which the
// journal keeps.
void logError(const QString &text);

// Runs a handler that can fail and hands any error to a reporter, so that
// no exception ever unwinds through Qt's frames.
template <typename Handler>
void guarded(Handler &&handler, void (*report)(const QString &) = reportError) {
    try {
        handler();
    } catch (const std::exception &error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QString());
    }
}
