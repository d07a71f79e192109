// SPDX-License-Identifier: MIT
// Mouse traffic of the face's elements: presses that move, clicks that act.
#include <QMouseEvent>
#include <QWindow>

#include "widget/faceelements.h"
#include "widget/tform1.h"

// Every face element reports its mouse traffic here: presses on the skin,
// the date labels and the heading move the window; a left press and
// release on one element without a drag is a click on it.
bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle()) {
        registerTrayOnExpose(windowHandle(), event);
        return QWidget::eventFilter(watched, event);
    }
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
    const QPointF global = pointerOnDesktop(event);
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
            openPopupMenu(event->globalPosition().toPoint());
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
