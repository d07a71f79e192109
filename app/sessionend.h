// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include "app/sessionsaves.h"

class QSocketNotifier;
class TForm1;

// Saves the settings when the session ends rather than by the widget's close commands:
//  - at the session manager's requests (XSMP's save-yourself), never holding up or cancelling
//    the logout; at its last word (die) the close sequence runs and the program ends;
//  - on SIGTERM, SIGHUP and SIGINT (unless ignored from the start, as under nohup): the close
//    sequence, then the end with status 0, also from within a menu or a message box;
//  - when the display connection breaks and Qt ends the program from within its event
//    processing: from the values the window holds, with no call to the display.
// These saves wait at most settings::SessionEndLockWait for another writer and report a
// failure on stderr: a box would hold up the logout, or could not be shown at all.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(TForm1 &form);
    ~SessionEnd() override;

    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void catchSignals();
    void signalled();
    void end(SessionEndTrigger trigger);
    static void atExit();
    static void watchMessages(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);
    static void displayGone();

    TForm1 &m_form;
    SessionSaves m_saves;
    QSocketNotifier *m_signals = nullptr;
    int m_signalPipe[2] = {-1, -1};
    int m_caught = 0; // bit n: the handler for signal n is ours
};
