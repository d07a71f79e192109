// SPDX-License-Identifier: MIT
#include "readout/timetext.h"

#include <QTest>

namespace {

// Checks how a time of day becomes clock text and where the settings for that text come from. One
// group of rows feeds hand-made TimeSettings to timeText(); the others derive settings from a
// format pattern or a QLocale and compare the fields. The two builders here fill TimeSettings by
// position, so their values must stay in the order of its fields. The settings tests share their
// columns through addSettingsColumns() and their comparisons through checkSettings(), which must
// agree on the column names.
TimeSettings clock24(bool leadingZero, QChar separator) {
    return {leadingZero, separator, false, QStringLiteral("AM"), QStringLiteral("PM"), false};
}

// The separator is fixed to a colon, so other separators are covered by the 24-hour rows. Note
// that designatorFirst is the second parameter here but the last field of TimeSettings.
TimeSettings clock12(bool leadingZero, bool designatorFirst, const QString &am = "AM",
                     const QString &pm = "PM") {
    return {leadingZero, u':', true, am, pm, designatorFirst};
}

} // namespace

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void labelText();
    void settingsFromFormat_data();
    void settingsFromFormat();
    void settingsFromLocale_data();
    void settingsFromLocale();

private:
    void addSettingsColumns();
    void checkSettings(const TimeSettings &settings);
};

// The expected texts show that only the hour depends on leadingZero; minutes and seconds have two
// digits in each row.
void TestTimeText::text_data() {
    QTest::addColumn<TimeSettings>("settings");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    const QTime morning(9, 5, 7);
    const QTime evening(21, 5, 7);
    QTest::newRow("24h") << clock24(false, u':') << morning << "9:05:07";
    QTest::newRow("24h leading zero") << clock24(true, u':') << morning << "09:05:07";
    QTest::newRow("24h two-digit hour") << clock24(false, u':') << QTime(23, 59, 59) << "23:59:59";
    QTest::newRow("24h midnight") << clock24(false, u':') << QTime(0, 0, 0) << "0:00:00";
    QTest::newRow("24h midnight leading zero")
        << clock24(true, u':') << QTime(0, 0, 0) << "00:00:00";
    // Built by hand because clock24() cannot set designatorFirst. With twelveHour off, neither
    // that flag nor the AM and PM texts may show.
    QTest::newRow("24h ignores designator")
        << TimeSettings{false, u':', false, "AM", "PM", true} << evening << "21:05:07";
    QTest::newRow("dot separator") << clock24(false, u'.') << QTime(13, 4, 5) << "13.04.05";
    QTest::newRow("space separator") << clock24(true, u' ') << morning << "09 05 07";
    // A percent sign before digits is a place marker to QString::arg(), so this row catches a
    // separator that is taken for one.
    QTest::newRow("percent separator") << clock24(false, u'%') << morning << "9%05%07";

    QTest::newRow("12h after, am") << clock12(false, false) << morning << "9:05:07 AM";
    QTest::newRow("12h after, pm") << clock12(false, false) << evening << "9:05:07 PM";
    QTest::newRow("12h leading zero") << clock12(true, false) << evening << "09:05:07 PM";
    // Hour 22 becomes 10, which already has two digits and gets no further zero.
    QTest::newRow("12h two-digit hour") << clock12(true, false) << QTime(22, 0, 1) << "10:00:01 PM";
    QTest::newRow("12h before, am")
        << clock12(false, true, "오전", "오후") << morning << "오전 9:05:07";
    QTest::newRow("12h before, pm")
        << clock12(false, true, "오전", "오후") << evening << "오후 9:05:07";
    // Hour 0 is shown as 12 with the AM text, and noon stays 12 with the PM text. A plain hour
    // modulo 12 would show 0 for both.
    QTest::newRow("12h midnight") << clock12(false, false) << QTime(0, 0, 0) << "12:00:00 AM";
    QTest::newRow("12h after midnight") << clock12(true, false) << QTime(0, 30, 0) << "12:30:00 AM";
    QTest::newRow("12h noon") << clock12(false, false) << QTime(12, 0, 0) << "12:00:00 PM";
    QTest::newRow("12h before noon") << clock12(false, false) << QTime(11, 59, 59) << "11:59:59 AM";
    QTest::newRow("12h after noon") << clock12(false, false) << QTime(13, 0, 0) << "1:00:00 PM";
    // The designator is used as given, with its inner space and dots.
    QTest::newRow("12h designator with spaces")
        << clock12(false, false, "a. m.", "p. m.") << morning << "9:05:07 a. m.";
    // With an empty designator the space that would part it from the time goes too, even when it
    // comes first.
    QTest::newRow("12h empty designator") << clock12(false, true, "", "") << morning << "9:05:07";
}

void TestTimeText::text() {
    QFETCH(TimeSettings, settings);
    QFETCH(QTime, time);
    QTEST(timeText(time, settings), "expected");
}

// One row's worth is enough here: text() covers the formatting, and this adds the "Час: " prefix.
void TestTimeText::labelText() {
    QCOMPARE(timeLabelText(QTime(9, 5, 7), clock24(false, u':')), QStringLiteral("Час: 9:05:07"));
}

// Adds four columns at the current position. A caller adds its input column before this and any
// further columns after it, and its rows must stream their values in that same order.
void TestTimeText::addSettingsColumns() {
    QTest::addColumn<bool>("leadingZero");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<bool>("twelveHour");
    QTest::addColumn<bool>("designatorFirst");
}

// A mismatch in QTEST returns from this helper only. The test is marked as failed, but the caller
// goes on with its next statement.
void TestTimeText::checkSettings(const TimeSettings &settings) {
    QTEST(settings.leadingZero, "leadingZero");
    QTEST(settings.separator, "separator");
    QTEST(settings.twelveHour, "twelveHour");
    QTEST(settings.designatorFirst, "designatorFirst");
}

void TestTimeText::settingsFromFormat_data() {
    QTest::addColumn<QString>("format");
    addSettingsColumns();

    // The separator is wrapped in QChar because a row value must have exactly the type of its
    // column.
    QTest::newRow("H:mm") << "H:mm" << false << QChar(u':') << false << false;
    QTest::newRow("HH.mm.ss") << "HH.mm.ss" << true << QChar(u'.') << false << false;
    QTest::newRow("h:mm AP") << "h:mm AP" << false << QChar(u':') << true << false;
    QTest::newRow("hh:mm ap") << "hh:mm ap" << true << QChar(u':') << true << false;
    QTest::newRow("hh:mm a") << "hh:mm a" << true << QChar(u':') << true << false;
    QTest::newRow("AP h:mm") << "AP h:mm" << false << QChar(u':') << true << true;
    QTest::newRow("A h-mm") << "A h-mm" << false << QChar(u'-') << true << true;
    // Twelve-hour time takes both a lower-case h and a designator. This row has only the h and the
    // next only the designator, and both give 24-hour time.
    QTest::newRow("h without designator") << "h:mm" << false << QChar(u':') << false << false;
    QTest::newRow("H with designator") << "H:mm AP" << false << QChar(u':') << false << false;
    // The text between hour and minutes is " h ", three characters. The separator field holds one,
    // so the colon is used instead.
    QTest::newRow("multi-character separator")
        << "HH 'h' mm" << true << QChar(u':') << false << false;
    // Quotes are removed before the separator is measured, leaving a single dot.
    QTest::newRow("quoted separator") << "H'.'mm" << false << QChar(u'.') << false << false;
    // With nothing between hour and minutes, or no minutes at all as in the next row, the
    // separator is again the colon.
    QTest::newRow("no separator") << "HHmm" << true << QChar(u':') << false << false;
    QTest::newRow("hour alone") << "HH" << true << QChar(u':') << false << false;
    // The a in the quoted text is no designator. If it counted, designatorFirst would be true
    // here.
    QTest::newRow("quoted text before") << "'at' h:mm ap" << false << QChar(u':') << true << false;
    QTest::newRow("quoted marker letters") << "'AP' h:mm" << false << QChar(u':') << false << false;
    // Two quotes in a row stand for one literal apostrophe, which then is a valid one-character
    // separator.
    QTest::newRow("escaped quote") << "H''mm" << false << QChar(u'\'') << false << false;
    QTest::newRow("no hour") << "mm:ss" << false << QChar(u':') << false << false;
}

void TestTimeText::settingsFromFormat() {
    QFETCH(QString, format);
    // The AM and PM texts are passed in because a pattern only marks their place. They are not
    // compared here; settingsFromLocale() does that.
    checkSettings(timeSettingsFromFormat(format, "am", "pm"));
}

// The expected values come from the locale data built into Qt, so a Qt with other data for one of
// these locales can change a row's result. The locales are named outright, which keeps the
// system's own locale out of the test.
void TestTimeText::settingsFromLocale_data() {
    QTest::addColumn<QLocale>("locale");
    addSettingsColumns();
    QTest::addColumn<QString>("am");
    QTest::addColumn<QString>("pm");

    const QChar colon(u':');
    const QChar dot(u'.');
    QTest::newRow("en_US") << QLocale("en_US") << false << colon << true << false << "AM"
                           << "PM";
    QTest::newRow("en_AU") << QLocale("en_AU") << false << colon << true << false << "am"
                           << "pm";
    QTest::newRow("ko_KR") << QLocale("ko_KR") << false << colon << true << true << "오전"
                           << "오후";
    // A 24-hour locale still has its AM and PM texts filled in, though its times do not show them.
    QTest::newRow("uk_UA") << QLocale("uk_UA") << true << colon << false << false << "дп"
                           << "пп";
    QTest::newRow("de_DE") << QLocale("de_DE") << true << colon << false << false << "AM"
                           << "PM";
    QTest::newRow("fi_FI") << QLocale("fi_FI") << false << dot << false << false << "ap."
                           << "ip.";
    QTest::newRow("da_DK") << QLocale("da_DK") << true << dot << false << false << "AM"
                           << "PM";
    QTest::newRow("ja_JP") << QLocale("ja_JP") << false << colon << false << false << "午前"
                           << "午後";
    QTest::newRow("bg_BG") << QLocale("bg_BG") << false << colon << false << false << "пр.об."
                           << "сл.об.";
}

void TestTimeText::settingsFromLocale() {
    QFETCH(QLocale, locale);
    const TimeSettings settings = timeSettingsFrom(locale);
    checkSettings(settings);
    QTEST(settings.amText, "am");
    QTEST(settings.pmText, "pm");
}

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
