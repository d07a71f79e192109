// SPDX-License-Identifier: MIT
// Showing and hiding the window, and what each showing does.
#include <QShowEvent>
#include <QTimer>

#include "widget/desktop.h"
#include "widget/tform1.h"
#include "widget/x11.h"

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
        if (desktop().asksSkipTaskbar)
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
