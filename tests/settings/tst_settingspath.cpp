// SPDX-License-Identifier: MIT
#include "settings/settingspath.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsPath : public QObject {
    Q_OBJECT

private slots:
    void path_data();
    void path();
};

void TestSettingsPath::path_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    QTest::newRow("extension") << "prog.exe"
                               << "prog.ini";
    QTest::newRow("no extension") << "prog"
                                  << "prog.ini";
    QTest::newRow("dot in folder") << "my.dir/prog"
                                   << "my.dir/prog.ini";
    QTest::newRow("two dots") << "a.b.c"
                              << "a.b.ini";
    QTest::newRow("trailing dot") << "prog."
                                  << "prog.ini";
    QTest::newRow("full path") << "/opt/my.dir/zorelik"
                               << "/opt/my.dir/zorelik.ini";
    QTest::newRow("non-ASCII") << u"/home/олег/Календар/зорелік.bin"_s
                               << u"/home/олег/Календар/зорелік.ini"_s;
}

void TestSettingsPath::path() {
    QFETCH(QString, executable);
    QFETCH(QString, expected);

    QCOMPARE(settings::settingsPathFor(executable), expected);
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
