// SPDX-License-Identifier: MIT
#include "readout/datetexts.h"
#include "readout/secondtimer.h"
#include "readout/timetext.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"

// Rather than polling, both timers sleep until the next wall-clock second:
// the time label changes right at the second, and the two share one wake-up.
void TForm1::createTimers() {
    m_timeSettings = timeSettingsFrom(QLocale::system());
    Timer1 = new SecondTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2 = new SecondTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(Timer1, &SecondTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &SecondTimer::timeout, this, &TForm1::Timer2Timer);
    Timer1->start();
    // The first time tick runs as soon as the event loop starts.
    Timer2->start(true);
}

void TForm1::RefreshDate() {
    // Every repaint and tick refreshes the date; it changes once a day.
    // Within one second of the clock the date is the one read at its
    // start: the date's and the time's ticks and the repaint read the
    // time zone once.
    const QDate today = m_clock.now().date;
    if (today == m_dateShown)
        return;
    m_dateShown = today;
    const DateTexts texts = dateTexts(today);
    Label1->setCaption(texts.day);
    Label3->setCaption(texts.year);
    Label4->setCaption(texts.month);
    Label2->setCaption(texts.weekday);
}

void TForm1::Timer1Timer() {
    RefreshDate();
}

void TForm1::Timer2Timer() {
    showTime(timeLabelText(m_clock.now().time, m_timeSettings));
}
