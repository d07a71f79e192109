#include <QDateTime>
#include <QTimer>
#include <chrono>

#include "readout/datetexts.h"
#include "readout/timetext.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"

void TForm1::createTimers() {
    m_timeSettings = timeSettingsFrom(QLocale::system());

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    // Rather than polling every millisecond, the time timer sleeps until just
    // after the next wall-clock second; each tick re-arms it from a fresh
    // clock reading, so a clock jump heals within one tick. The first tick
    // runs as soon as the event loop starts.
    Timer2 = new QTimer(this);
    Timer2->setSingleShot(true);
    Timer2->setTimerType(Qt::PreciseTimer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    Timer2->start(0);
}

void TForm1::armTimer2() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto intoSecond = duration_cast<microseconds>(now % seconds(1));
    // Round up to whole milliseconds and land one past the boundary.
    const auto wait = duration_cast<milliseconds>(seconds(1) - intoSecond + microseconds(999));
    Timer2->start(int(wait.count()) + 1);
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
}

void TForm1::Timer2Timer() {
    Label9->setCaption(timeLabelText(QTime::currentTime(), m_timeSettings));
    armTimer2();
}
