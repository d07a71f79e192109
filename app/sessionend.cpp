// SPDX-License-Identifier: MIT
#include "app/sessionend.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/errorreporter.h"
#include "settings/profilefile.h"
#include "widget/tform1.h"

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Where the signal handler writes; the event loop reads the other end.
std::atomic<int> signalWriteEnd{-1};

void onSignal(int number) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}

// The one instance in charge, for the exit hook and the message handler.
std::atomic<SessionEnd *> active{nullptr};
std::thread::id mainThread;
// Kept once set: another thread may be in the handler as it is taken out.
std::atomic<QtMessageHandler> chainedHandler{nullptr};
bool watchingMessages = false;

// Another thread that learns of the display's end waits for the main thread's save, since
// the program ends as soon as it returns; a main thread that does not come in time (stuck in
// a call to the display) costs the save, not the end.
constexpr auto MainThreadPatience = std::chrono::seconds(5);
std::mutex displayGoneMutex;
std::condition_variable displayGoneHandled;
bool displayGoneDone = false;

} // namespace

SessionEnd::SessionEnd(TForm1 &form) : m_form(form) {
    active = this;
    mainThread = std::this_thread::get_id();
    // Qt's xcb platform calls exit() when the X connection breaks.
    static const bool hooked = std::atexit(&SessionEnd::atExit) == 0;
    if (!hooked)
        qWarning("Cannot hook the program's exit: the settings will not be saved if the "
                 "display goes away");
    if (QGuiApplication::platformName() == QLatin1StringView("wayland")) {
        chainedHandler = qInstallMessageHandler(&SessionEnd::watchMessages);
        watchingMessages = true;
    }

    catchSignals();

    // The session manager: a save at each request, with no interaction asked for, so that
    // the logout is neither held up nor cancelled.
    const auto saveRequested = [this](QSessionManager &) { end(SessionEndTrigger::SaveRequest); };
    connect(qApp, &QGuiApplication::commitDataRequest, this, saveRequested, Qt::DirectConnection);
    connect(qApp, &QGuiApplication::saveStateRequest, this, saveRequested, Qt::DirectConnection);
    // Its last word reaches the application as a quit event.
    qApp->installEventFilter(this);
}

SessionEnd::~SessionEnd() {
    qApp->removeEventFilter(this);
    if (watchingMessages) {
        qInstallMessageHandler(chainedHandler.load());
        watchingMessages = false;
    }
    for (int number : EndingSignals) {
        if (m_caught & (1 << number))
            std::signal(number, SIG_DFL);
    }
    signalWriteEnd = -1;
    for (int &fd : m_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    active = nullptr;
}

// The handler only writes a byte into a pipe; the event loop does the rest.
void SessionEnd::catchSignals() {
    if (::pipe2(m_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Cannot catch SIGTERM, SIGHUP and SIGINT (pipe: %s): the settings will not "
                 "be saved when they come",
                 std::strerror(errno));
        return;
    }
    signalWriteEnd = m_signalPipe[1];
    m_signals = new QSocketNotifier(m_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, &SessionEnd::signalled);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : EndingSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : EndingSignals) {
        struct sigaction previous {};
        // A signal ignored from the start stays ignored: nohup, or a shell's background job.
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(number, &action, nullptr) == 0)
            m_caught |= 1 << number;
    }
}

void SessionEnd::signalled() {
    char bytes[16];
    while (::read(m_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    end(SessionEndTrigger::EndRequest);
}

bool SessionEnd::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::Quit && !m_form.closeBegun()) {
        end(SessionEndTrigger::EndRequest);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SessionEnd::end(SessionEndTrigger trigger) {
    const bool displayGone = trigger == SessionEndTrigger::DisplayGone;
    const bool closeBegun = m_form.closeBegun();
    const SessionSaves::Values values =
        closeBegun ? SessionSaves::Values{} : m_form.settingValues(!displayGone);
    const SessionSaves::Step step = m_saves.step(trigger, closeBegun, values);
    if (step.close)
        m_form.beginSessionEndClose(displayGone);
    if (step.write) {
        guarded(
            [&] {
                m_form.writeSettings(settings::SessionEndLockWait);
                m_saves.written(values);
            },
            logError);
    }
    // Also from within a menu or a message box: every event loop ends.
    if (trigger == SessionEndTrigger::EndRequest)
        QCoreApplication::exit(0);
    if (displayGone) {
        const std::lock_guard lock(displayGoneMutex);
        displayGoneDone = true;
        displayGoneHandled.notify_all();
    }
}

void SessionEnd::atExit() {
    displayGone();
}

// Qt's Wayland platform ends the program with _exit() right after this warning, from its
// event thread, so no exit hook runs there: the warning is the last moment to save.
void SessionEnd::watchMessages(QtMsgType type, const QMessageLogContext &context,
                               const QString &message) {
    chainedHandler.load()(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1StringView("The Wayland connection ")))
        displayGone();
}

// The window belongs to the main thread: another thread has it save there.
void SessionEnd::displayGone() {
    SessionEnd *const instance = active.load();
    if (!instance)
        return;
    if (std::this_thread::get_id() == mainThread) {
        instance->end(SessionEndTrigger::DisplayGone);
        return;
    }
    QMetaObject::invokeMethod(
        instance, [instance] { instance->end(SessionEndTrigger::DisplayGone); },
        Qt::QueuedConnection);
    std::unique_lock lock(displayGoneMutex);
    displayGoneHandled.wait_for(lock, MainThreadPatience, [] { return displayGoneDone; });
}
