#include <QDateTime>
#include <QTimer>
#include <chrono>
#include <functional>

#include "readout/datetexts.h"
#include "readout/ticks.h"
#include "readout/timetext.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"

// Rather than polling, both timers sleep until the next
// wall-clock second and are re-armed from a fresh clock reading at each
// tick: the time label changes right at the second, a clock jump heals
// within one tick, and the two share one wake-up a second.
void TForm1::createTimers() {
    m_timeSettings = timeSettingsFrom(QLocale::system());
    for (QTimer *&timer : {std::ref(Timer1), std::ref(Timer2)}) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    armSecondTimer(Timer1);
    // The first time tick runs as soon as the event loop starts.
    Timer2->start(0);
}

void TForm1::armSecondTimer(QTimer *timer) {
    timer->start(msUntilNextSecond(std::chrono::system_clock::now()));
}

void TForm1::RefreshDate() {
    const DateTexts texts = dateTexts(QDate::currentDate());
    Label1->setCaption(texts.day);
    Label3->setCaption(texts.year);
    Label4->setCaption(texts.month);
    Label2->setCaption(texts.weekday);
}

void TForm1::Timer1Timer() {
    RefreshDate();
    armSecondTimer(Timer1);
}

void TForm1::Timer2Timer() {
    const QString text = timeLabelText(QTime::currentTime(), m_timeSettings);
    if (text != Label9->text()) {
        Label9->setCaption(text);
        // Paint now rather than at the next pass of the event loop, so the
        // new second shows right at the boundary.
        if (Label9->isVisible())
            Label9->repaint();
    }
    armSecondTimer(Timer2);
}
