// SPDX-License-Identifier: MIT
#include <QTest>

#include "app/sessionsaves.h"

// Checks what SessionSaves decides when the session ends or asks for a save: whether to run the
// close and whether to write the values. Each row combines a trigger, whether a close has already
// begun and what was last stored; step() replays that history through written() and compares the
// returned Step with the expected pair. The enums are registered as metatypes because the test
// table stores them in QVariant-based columns.
Q_DECLARE_METATYPE(SessionEndTrigger)

namespace {

// What the run stored before: nothing, the values at hand, or others.
enum class Stored { Nothing, Same, Other };

const SessionSaves::Values Current{200, 300, 115, 117, 1, 1};
// Differs from Current in the first, second and last values, while the middle three are equal, so
// a partial change has to count as a change.
const SessionSaves::Values Earlier{428, 524, 115, 117, 1, 0};

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, and before the
// first column that uses the type.
Q_DECLARE_METATYPE(Stored)

class TestSessionSaves : public QObject {
    Q_OBJECT
private slots:
    void step_data();
    void step();
};

void TestSessionSaves::step_data() {
    QTest::addColumn<SessionEndTrigger>("trigger");
    QTest::addColumn<bool>("closeBegun");
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("writes");

    using T = SessionEndTrigger;
    // While no close has begun, the trigger alone decides closes (false just for SaveRequest) and
    // the stored values alone decide writes (false just for Same).
    QTest::newRow("save request, first save")
        << T::SaveRequest << false << Stored::Nothing << false << true;
    QTest::newRow("save request, values saved already")
        << T::SaveRequest << false << Stored::Same << false << false;
    QTest::newRow("save request, values changed since")
        << T::SaveRequest << false << Stored::Other << false << true;
    QTest::newRow("end request, first save")
        << T::EndRequest << false << Stored::Nothing << true << true;
    QTest::newRow("end request after a save request, nothing changed")
        << T::EndRequest << false << Stored::Same << true << false;
    QTest::newRow("end request after a save request, values changed")
        << T::EndRequest << false << Stored::Other << true << true;
    QTest::newRow("display gone, first save")
        << T::DisplayGone << false << Stored::Nothing << true << true;
    QTest::newRow("display gone after a save request, nothing changed")
        << T::DisplayGone << false << Stored::Same << true << false;
    QTest::newRow("display gone after a save request, values changed")
        << T::DisplayGone << false << Stored::Other << true << true;
    // The close sequence already ran (a close command, or an earlier end): nothing more.
    QTest::newRow("save request after the close")
        << T::SaveRequest << true << Stored::Nothing << false << false;
    // Changed values would call for a write here, so this row shows that a begun close outweighs
    // them.
    QTest::newRow("end request after the close")
        << T::EndRequest << true << Stored::Other << false << false;
    QTest::newRow("display gone after the close")
        << T::DisplayGone << true << Stored::Nothing << false << false;
}

void TestSessionSaves::step() {
    QFETCH(SessionEndTrigger, trigger);
    QFETCH(bool, closeBegun);
    QFETCH(Stored, stored);
    QFETCH(bool, closes);
    QFETCH(bool, writes);

    SessionSaves saves;
    // For Stored::Nothing written() is not called at all, which leaves the object as it is before
    // a first save.
    if (stored == Stored::Same)
        saves.written(Current);
    else if (stored == Stored::Other)
        saves.written(Earlier);
    const SessionSaves::Step expected{closes, writes};
    QCOMPARE(saves.step(trigger, closeBegun, Current), expected);
}

QTEST_APPLESS_MAIN(TestSessionSaves)
#include "tst_sessionsaves.moc"
