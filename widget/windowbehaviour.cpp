#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "widget/desktop.h"
#include "widget/faceelements.h"
#include "widget/snap.h"
#include "widget/tform1.h"
#include "widget/workarea.h"
#include "widget/x11.h"

void TForm1::SetStayOnTop(bool on) {
    if (on == m_stayOnTop)
        return;
    m_stayOnTop = on;
    applyStayOnTop();
}

// The widget's flags always tell the style. On X11 the window manager is
// asked directly (a hidden window gets it at the next show), so the native
// window keeps its id; elsewhere Qt changes the native window's flags.
void TForm1::applyStayOnTop() {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, m_stayOnTop);
    overrideWindowFlags(flags);
    if (x11::available()) {
        if (isVisible())
            x11::requestAbove(this, m_stayOnTop);
    } else if (QWindow *window = windowHandle()) {
        window->setFlags(flags);
    }
}

void TForm1::SetOpacity(int value) {
    value = std::clamp(value, 0, 255);
    if (value == m_opacity)
        return;
    m_opacity = value;
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        update();
        return;
    }
    setWindowOpacity(value / 255.0);
    x11::flush();
}

void TForm1::Show() {
    show();
    raise();
    activateWindow();
    x11::flush();
}

void TForm1::Hide() {
    hide();
    x11::flush();
}

void TForm1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    FormShow(event->spontaneous());
}

void TForm1::FormShow(bool alreadyMapped) {
    if (alreadyMapped) {
        x11::requestSkipTaskbar(this);
    } else {
        x11::writeInitialState(this, m_stayOnTop);
        // One check, a second after the latest showing.
        if (!m_placementTimer) {
            m_placementTimer = new QTimer(this);
            m_placementTimer->setSingleShot(true);
            m_placementTimer->setInterval(1000);
            connect(m_placementTimer, &QTimer::timeout, this, &TForm1::settlePlacement);
        }
        m_placeToKeep = clientPosition();
        m_placementTimer->start();
    }
}

// Once the window manager has taken the window in: learn where it really
// put the window, and ask again for the place the window was shown at if
// the window manager chose another one although that place lies at least
// partly on a monitor, where a drag could have put it. fluxbox, for one,
// re-places every window whose top-left corner would lie above or left of
// the screen, counting its title bar even for a window without one, so a
// widget kept at the top edge would not come back there. A place on no
// monitor is left to the window manager, and so is the place after a drag
// that began meanwhile.
void TForm1::settlePlacement() {
    const std::optional<QPoint> wanted = std::exchange(m_placeToKeep, std::nullopt);
    if (!isVisible())
        return;
    syncPositionFromServer();
    if (!wanted || *wanted == clientPosition())
        return;
    const QRect rect(*wanted, size());
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (std::any_of(screens.begin(), screens.end(),
                    [&](const QScreen *screen) { return screen->geometry().intersects(rect); }))
        placeAt(*wanted);
}

// Positions here are the window's own top-left corner (geometry()), never
// pos(): for a top-level window pos() is the window manager's frame, and a
// frameless window has none, yet Qt may keep frame margins it measured
// while the window manager was still framing the window (fluxbox frames it
// with a title bar first). move() would then place the window off by those
// margins.
QPoint TForm1::clientPosition() const {
    return geometry().topLeft();
}

void TForm1::placeAt(QPoint topLeft) {
    setGeometry(QRect(topLeft, size()));
}

void TForm1::syncPositionFromServer() {
    if (!isVisible())
        return;
    if (const std::optional<QPoint> real = x11::rootPosition(this);
        real && *real != clientPosition())
        placeAt(*real);
}

bool TForm1::startsMove(const QWidget *element) const {
    return element == Image1 || element == Label1 || element == Label2 || element == Label3 ||
           element == Label4 || element == Label5;
}

// The window itself moves on a drag, so that every proposed position can
// go through the snapping rules before it takes effect.
void TForm1::FormMouseDown(Qt::MouseButton button, QPoint globalPos) {
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return; // the right button is for the context menu
    if (!desktopFollowsClientPlacement()) {
        if (QWindow *window = windowHandle())
            window->startSystemMove();
        return;
    }
    syncPositionFromServer();
    m_placeToKeep.reset(); // the user places the window now
    m_dragging = true;
    m_dragMoved = false;
    m_pressGlobal = globalPos;
    m_pressWindowPos = clientPosition();
    // The panels are read once per drag; which monitor's work area applies
    // is decided at every step, from where the window is then.
    m_dragMonitors.clear();
    m_dragWorkAreas.clear();
    if (!ScreenSnap)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        m_dragMonitors.append(screen->geometry());
    if (x11::available() && !screens.isEmpty()) {
        m_dragWorkAreas = x11::monitorWorkAreas(m_dragMonitors, screens.first()->virtualSize());
    } else {
        for (const QScreen *screen : screens)
            m_dragWorkAreas.append(screen->availableGeometry());
    }
}

void TForm1::dragTo(QPoint globalPos) {
    if (!m_dragging)
        return;
    const QPoint delta = globalPos - m_pressGlobal;
    if (delta.manhattanLength() >= QApplication::startDragDistance())
        m_dragMoved = true;
    QPoint target = m_pressWindowPos + delta;
    if (ScreenSnap) {
        const int index = monitorForWindow(m_dragMonitors, geometry());
        if (index >= 0 && index < m_dragWorkAreas.size())
            target = SnapWindowPosition(target, size(), m_dragWorkAreas.at(index));
    }
    if (target != clientPosition())
        placeAt(target);
}

void TForm1::endDrag() {
    m_dragging = false;
}

void TForm1::FormMouseMove() {
    RefreshDate();
}

void TForm1::mousePressEvent(QMouseEvent *event) {
    FormMouseDown(event->button(), event->globalPosition().toPoint());
}

void TForm1::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging)
        dragTo(event->globalPosition().toPoint());
    else
        FormMouseMove();
}

void TForm1::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton)
        openPopupMenu(event->globalPosition().toPoint());
    else
        endDrag();
}

// Every face element reports its mouse traffic here: presses on the skin,
// the date labels and the heading move the window; a left press and
// release on one element without a drag is a click on it.
bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    auto *element = qobject_cast<QWidget *>(watched);
    if (element && element->parentWidget() == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            handleFaceMouse(element, static_cast<QMouseEvent *>(event));
            break;
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            scheduleMaskUpdate();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::handleFaceMouse(QWidget *element, QMouseEvent *event) {
    const QPoint global = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The second press of a double click only moves; it is no click.
        m_pressedElement =
            event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton
                ? element
                : nullptr;
        if (startsMove(element))
            FormMouseDown(event->button(), global);
        return true;
    case QEvent::MouseMove:
        if (m_dragging)
            dragTo(global);
        else if (element == Image1 && event->buttons() == Qt::NoButton)
            RefreshDate();
        return true;
    case QEvent::MouseButtonRelease: {
        if (event->button() == Qt::RightButton) {
            openPopupMenu(global);
            return true;
        }
        const bool click = event->button() == Qt::LeftButton && m_pressedElement == element &&
                           element->rect().contains(event->position().toPoint()) && !m_dragMoved;
        m_pressedElement = nullptr;
        endDrag();
        m_dragMoved = false;
        if (click)
            elementClicked(element);
        return true;
    }
    default:
        return false;
    }
}

void TForm1::elementClicked(QWidget *element) {
    if (element == Image2)
        Image2Click();
    else if (element == Image3)
        Image3Click();
    else if (element == Image4)
        Image4Click();
    else if (element == Image5)
        Image5Click();
    else if (element == Image6)
        Image6Click();
    else if (element == Label1)
        Label1Click();
    else if (element == Label5)
        Label5Click();
    else if (element == Label6)
        Label6Click();
    else if (element == Label7 || element == Label9)
        Label7Click();
    else if (element == Label8)
        Label8Click();
}

void TForm1::contextMenuEvent(QContextMenuEvent *event) {
    // Right clicks open the menu on release (see the mouse handlers).
    if (event->reason() != QContextMenuEvent::Mouse)
        openPopupMenu(mapToGlobal(QPoint(0, 0)));
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || event->key() == Qt::Key_Menu) {
        openPopupMenu(mapToGlobal(QPoint(0, 0)));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
