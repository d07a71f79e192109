// SPDX-License-Identifier: MIT
#include "readout/datetexts.h"

#include <QTest>

// Checks that dateTexts() gives a date's day, year, month and weekday as separate texts. QtTest
// runs texts() once for each row of texts_data(), and a row holds the date and the four expected
// texts. The rows pin zero padding, capitalised Ukrainian names and both ends of the year.
class TestDateTexts : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
};

void TestDateTexts::texts_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("weekday");

    QTest::newRow("Monday") << QDate(2008, 5, 5) << "05"
                            << "2008"
                            << "Травень"
                            << "Понеділок";
    // QDate numbers the weekdays from 1 for Monday to 7 for Sunday, so this row and the one above
    // cover both ends of that range.
    QTest::newRow("Sunday") << QDate(2008, 5, 4) << "04"
                            << "2008"
                            << "Травень"
                            << "Неділя";
    QTest::newRow("Friday") << QDate(2008, 5, 9) << "09"
                            << "2008"
                            << "Травень"
                            << "Пятниця";
    QTest::newRow("Saturday") << QDate(2008, 5, 10) << "10"
                              << "2008"
                              << "Травень"
                              << "Субота";
    QTest::newRow("January") << QDate(2024, 1, 1) << "01"
                             << "2024"
                             << "Січень"
                             << "Понеділок";
    QTest::newRow("December") << QDate(2023, 12, 31) << "31"
                              << "2023"
                              << "Грудень"
                              << "Неділя";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "29"
                              << "2024"
                              << "Лютий"
                              << "Четвер";
    // The year is padded to four digits: 987 gives "0987". The weekday follows the Gregorian
    // calendar, which QDate extends back before its introduction.
    QTest::newRow("three-digit year") << QDate(987, 6, 3) << "03"
                                      << "0987"
                                      << "Червень"
                                      << "Неділя";
}

void TestDateTexts::texts() {
    QFETCH(QDate, date);
    const DateTexts texts = dateTexts(date);
    // QTEST looks up the expected text in the current row by column name and leaves the function
    // at the first mismatch.
    QTEST(texts.day, "day");
    QTEST(texts.year, "year");
    QTEST(texts.month, "month");
    QTEST(texts.weekday, "weekday");
}

QTEST_GUILESS_MAIN(TestDateTexts)
#include "tst_datetexts.moc"
