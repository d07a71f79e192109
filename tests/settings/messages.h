// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages the code under test logs while it lives, instead of printing them,
// so that a test can say what a save told its user on stderr.
class MessageLog {
public:
    MessageLog() { s_previous = qInstallMessageHandler(&collect); }
    ~MessageLog() {
        qInstallMessageHandler(s_previous);
        s_lines.clear();
    }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    const QStringList &lines() const { return s_lines; }

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &text) {
        s_lines.append(text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};
