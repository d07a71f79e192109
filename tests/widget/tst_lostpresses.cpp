// SPDX-License-Identifier: MIT
#include "widget/lostpresses.h"

#include <QStringList>
#include <QTest>

// Feeds LostPresses device reports and Qt deliveries in turn and checks which reports takeMissed
// returns as undelivered. The two pair up by kind and time, whichever comes first; the other
// fields of a report stay the same throughout.
class TestLostPresses : public QObject {
    Q_OBJECT
private slots:
    void pairing_data();
    void pairing();
};

// Steps and results as words: "r+5" the device reported a press at X time
// 5, "d-5" Qt delivered a release at 5; the missed ones as "+5", "-5".
void TestLostPresses::pairing_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("missed");

    QTest::newRow("both devices, as on X11")
        << QStringList{"r+5", "d+5", "r-9", "d-9"} << QStringList{};
    QTest::newRow("core pointer delivered first") << QStringList{"d+5", "r+5"} << QStringList{};
    QTest::newRow("after a compositor's move: device only")
        << QStringList{"r+5", "r-9"} << QStringList{"+5", "-9"};
    // The delivered release pairs with r-5 only, so the press at 5 stays missed.
    QTest::newRow("a release at the press's time is another event")
        << QStringList{"r+5", "r-5", "d-5"} << QStringList{"+5"};
    // Four more deliveries follow d+1, and by then it no longer pairs with r+1.
    QTest::newRow("a delivery long ago does not hide a new report")
        << QStringList{"d+1", "d-2", "d+3", "d-4", "d+5", "r+1"} << QStringList{"+1"};
}

void TestLostPresses::pairing() {
    QFETCH(QStringList, steps);
    LostPresses lost;
    for (const QString &step : steps) {
        // "r-9" splits into the source, the sign and the time 9.
        const bool press = step.at(1) == u'+';
        const auto time = step.mid(2).toUInt();
        if (step.startsWith(u'r'))
            lost.reported({press, time, 1, QPointF(50, 60)});
        else
            lost.delivered(press, time);
    }
    QStringList missed;
    for (const LostPresses::Report &report : lost.takeMissed())
        missed << QString(report.press ? u'+' : u'-') + QString::number(report.time);
    QTEST(missed, "missed");
    // Taking the missed reports must leave nothing waiting.
    QVERIFY(!lost.pending());
}

QTEST_GUILESS_MAIN(TestLostPresses)
#include "tst_lostpresses.moc"
