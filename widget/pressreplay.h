// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "widget/lostpresses.h"

// Replays into Qt the presses and releases XWayland reported only as the
// pointer device's own (see LostPresses), for one top-level widget. Only
// button events pass through it; it has no part in the idle second.
class PressReplay : public QObject, public QAbstractNativeEventFilter {
public:
    explicit PressReplay(QWidget *window);
    ~PressReplay() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void replayMissed();

    QWidget *m_widget;
    QPointer<QWindow> m_watched;
    quint8 m_inputOpcode = 0;
    bool m_replayQueued = false;
    LostPresses m_lost;
};
