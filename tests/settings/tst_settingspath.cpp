// SPDX-License-Identifier: MIT
#include "settings/settingspath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks how the settings file's path is derived from the executable's path, how the executable's
// own path is found, and what path is shown to the user. Paths are handled as bytes, because a
// Linux file name need not be valid UTF-8; only the shown path is a QString. The table-driven
// tests take their rows from the matching _data method, while runningExecutable checks the test
// process itself.
class TestSettingsPath : public QObject {
    Q_OBJECT

private slots:
    void path_data();
    void path();
    void runningExecutable();
    void deletedExecutable_data();
    void deletedExecutable();
    void shownPath_data();
    void shownPath();
};

void TestSettingsPath::path_data() {
    QTest::addColumn<QByteArray>("executable");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("extension") << "prog.exe"_ba
                               << "prog.ini"_ba;
    QTest::newRow("no extension") << "prog"_ba
                                  << "prog.ini"_ba;
    // Only a dot after the last slash starts an extension; cutting at this one would give
    // "my.ini".
    QTest::newRow("dot in folder") << "my.dir/prog"_ba
                                   << "my.dir/prog.ini"_ba;
    // Just the last extension is replaced, so "a.b" stays.
    QTest::newRow("two dots") << "a.b.c"_ba
                              << "a.b.ini"_ba;
    QTest::newRow("trailing dot") << "prog."_ba
                                  << "prog.ini"_ba;
    QTest::newRow("full path") << "/opt/my.dir/zorelik"_ba
                               << "/opt/my.dir/zorelik.ini"_ba;
    QTest::newRow("UTF-8") << u"/home/олег/Календар/зорелік.bin"_s.toUtf8()
                           << u"/home/олег/Календар/зорелік.ini"_s.toUtf8();
    // Not UTF-8: as an old archive unpacks a folder named in Windows-1251.
    QTest::newRow("Windows-1251 folder") << "/opt/\xc7\xee\xf0\xe5\xeb\xb3\xea/zorelik"_ba
                                         << "/opt/\xc7\xee\xf0\xe5\xeb\xb3\xea/zorelik.ini"_ba;
    // The byte 0xff never occurs in UTF-8, so decoding the path to a QString and back could not be
    // relied on to keep it.
    QTest::newRow("control bytes and a dot in the folder") << "/opt/a\x01\x7f\xff.d/zorelik"_ba
                                                           << "/opt/a\x01\x7f\xff.d/zorelik.ini"_ba;
}

void TestSettingsPath::path() {
    QFETCH(QByteArray, executable);
    QFETCH(QByteArray, expected);

    QCOMPARE(settings::settingsPathFor(executable), expected);
}

void TestSettingsPath::runningExecutable() {
    const QByteArray path = settings::runningExecutablePath();
    QVERIFY(path.startsWith('/'));
    // applicationFilePath() needs the QCoreApplication that QTEST_GUILESS_MAIN creates.
    QCOMPARE(path, QFile::encodeName(QCoreApplication::applicationFilePath()));
}

void TestSettingsPath::deletedExecutable_data() {
    QTest::addColumn<QByteArray>("name"); // what the kernel gives, in a fresh folder
    QTest::addColumn<bool>("exists");     // whether a file of that very name is there
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << "zorelik"_ba << true << "zorelik"_ba;
    // Linux adds " (deleted)" to the link target of a running executable whose file was removed;
    // the suffix has to come off.
    QTest::newRow("deleted") << "zorelik (deleted)"_ba << false << "zorelik"_ba;
    // The same name as in the row above, but here the suffix belongs to a real file and must stay.
    // Only the file's existence tells the two apart.
    QTest::newRow("named so") << "zorelik (deleted)"_ba << true << "zorelik (deleted)"_ba;
}

void TestSettingsPath::deletedExecutable() {
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // Opening for writing creates an empty file, which is enough, as just its presence matters. In
    // the "deleted" row the folder stays empty.
    if (exists) {
        QFile file(QFile::decodeName(folder + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(settings::liveExecutablePath(folder + name), folder + expected);
}

void TestSettingsPath::shownPath_data() {
    QTest::addColumn<QByteArray>("settingsPath");
    QTest::addColumn<QByteArray>("programName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("known path") << "/opt/z/zorelik.ini"_ba
                                << "./zorelik"_ba << u"/opt/z/zorelik.ini"_s;
    // With no settings path, the name comes from the program name: the folder is dropped and
    // ".bin" gives way to ".ini".
    QTest::newRow("unknown path") << QByteArray() << "/usr/bin/zorelik.bin"_ba << u"zorelik.ini"_s;
    QTest::newRow("unknown path, bare name") << QByteArray() << "zorelik"_ba << u"zorelik.ini"_s;
}

void TestSettingsPath::shownPath() {
    QFETCH(QByteArray, settingsPath);
    QFETCH(QByteArray, programName);
    QFETCH(QString, expected);

    QCOMPARE(settings::shownSettingsPath(settingsPath, programName), expected);
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
