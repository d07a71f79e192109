// SPDX-License-Identifier: MIT
#include "widget/pressreplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTimer>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "widget/x11.h"

namespace {

// Spots mouse button events that the X server sent for a pointer device but that did not come to
// the widget's window through Qt, and sends them there as Qt events. nativeEventFilter reports the
// raw device events to m_lost, eventFilter reports what Qt delivered, and a zero timer then has
// replayMissed send what m_lost returns as missed. Both filters return false, so they only
// observe.
qreal fromFixed(xcb_input_fp1616_t value) {
    // The integer counts 1/65536ths of a pixel: 98304 gives 1.5.
    return qreal(value) / 65536;
}

// Wheel steps, which X11 numbers as buttons 4 to 7, come out as NoButton, and nativeEventFilter
// skips them.
Qt::MouseButton qtButton(int x11Button) {
    switch (x11Button) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::NoButton;
    }
}

} // namespace

PressReplay::PressReplay(QWidget *window) : QObject(window), m_widget(window) {
    // Only the events' layouts come from xcb-xinput: its library is not
    // loaded.
    m_inputOpcode = x11::extensionOpcode("XInputExtension").value_or(0);
    // Without the extension the opcode stays 0 and no filter is installed; the destructor tests
    // the same value.
    if (m_inputOpcode)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

PressReplay::~PressReplay() {
    if (m_inputOpcode)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Qt reads XInput 2 events of every device and keeps the core pointer's;
// a button event that came from the device alone is noted here.
bool PressReplay::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *generic = static_cast<const xcb_generic_event_t *>(message);
    if ((generic->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto *ge = static_cast<const xcb_ge_generic_event_t *>(message);
    // Extensions number their own event types, so the type means something only once the opcode
    // matches.
    if (ge->extension != m_inputOpcode ||
        (ge->event_type != XCB_INPUT_BUTTON_PRESS && ge->event_type != XCB_INPUT_BUTTON_RELEASE))
        return false;
    const auto *event = static_cast<const xcb_input_button_press_event_t *>(message);
    // An event that came through the master pointer carries the master's id in deviceid and the
    // physical device's in sourceid.
    const bool ownDevice = event->deviceid == event->sourceid;
    if (!ownDevice || (event->flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) ||
        qtButton(int(event->detail)) == Qt::NoButton ||
        event->event != xcb_window_t(m_widget->effectiveWinId()))
        return false;
    // Must come before Qt delivers the batch, or eventFilter would not see the delivery and the
    // event would count as missed.
    watchWindow();
    m_lost.reported({event->event_type == XCB_INPUT_BUTTON_PRESS, event->time, int(event->detail),
                     QPointF(fromFixed(event->event_x), fromFixed(event->event_y))});
    // Qt delivers what it read once the whole batch is read; what it missed
    // is known after that.
    if (!std::exchange(m_replayQueued, true))
        QTimer::singleShot(0, this, [this] {
            // Cleared before the replay, so that a button event read while the replayed ones are
            // handled queues another pass.
            m_replayQueued = false;
            replayMissed();
        });
    return false;
}

bool PressReplay::eventFilter(QObject *, QEvent *event) {
    const QEvent::Type type = event->type();
    // Events sent with sendEvent are not spontaneous, so replayMissed's own are not counted as
    // deliveries.
    if (event->spontaneous() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease))
        m_lost.delivered(type == QEvent::MouseButtonPress,
                         quint32(static_cast<QMouseEvent *>(event)->timestamp()));
    return false;
}

// The window's QWindow may be made anew with its native window.
void PressReplay::watchWindow() {
    QWindow *window = m_widget->windowHandle();
    if (window == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (window)
        window->installEventFilter(this);
}

void PressReplay::replayMissed() {
    // Taken before the window is checked: with no window they are dropped, not kept for a later
    // one.
    const QList<LostPresses::Report> missed = m_lost.takeMissed();
    QWindow *window = m_widget->windowHandle();
    if (!window)
        return;
    const qreal scale = window->devicePixelRatio();
    for (const LostPresses::Report &report : missed) {
        const Qt::MouseButton button = qtButton(report.button);
        // The report is in screen pixels from the window's corner: 150 at a scale of 1.5 becomes
        // 100.
        const QPointF local = report.onWindow / scale;
        const QPointF global = window->mapToGlobal(local);
        QMouseEvent event(report.press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                          local, local, global, button, report.press ? button : Qt::NoButton,
                          QGuiApplication::keyboardModifiers());
        event.setTimestamp(report.time);
        QCoreApplication::sendEvent(window, &event);
    }
}
