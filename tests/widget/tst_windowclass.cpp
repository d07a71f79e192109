// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/windowclass.h"

using namespace Qt::StringLiterals;

// Checks the bytes windowClassProperty() builds: an instance name and then the class name Zorelik,
// with a zero byte after each. The instance name is the resource name if it can be used, else the
// executable's file name, else zorelik. property_data() lists the inputs and property() makes one
// call per row.
class TestWindowClass : public QObject {
    Q_OBJECT
private slots:
    void property_data();
    void property();
};

// The bytes the X server gets: Latin-1 only, whatever the names are made of.
void TestWindowClass::property_data() {
    QTest::addColumn<QString>("resourceName");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QByteArray>("expected");

    // The size is passed because the text contains zero bytes, where a constructor without it
    // would stop: 7 + 1 + 7 + 1 = 16 for zorelik.
    const auto bytes = [](const char *text, qsizetype size) { return QByteArray(text, size); };
    QTest::newRow("installed") << QString() << u"/home/u/.local/bin/zorelik"_s
                               << bytes("zorelik\0Zorelik\0", 16);
    QTest::newRow("started by name")
        << QString() << u"zorelik"_s << bytes("zorelik\0Zorelik\0", 16);
    QTest::newRow("renamed copy") << QString() << u"./calendar"_s
                                  << bytes("calendar\0Zorelik\0", 17);
    QTest::newRow("RESOURCE_NAME first")
        << u"desk"_s << u"/usr/bin/zorelik"_s << bytes("desk\0Zorelik\0", 13);
    // Latin-1 names keep their letters, as one byte each.
    QTest::newRow("Latin-1 file name")
        << QString() << u"/opt/zörelik"_s << bytes("z\xf6relik\0Zorelik\0", 16);
    QTest::newRow("Cyrillic file name")
        << QString() << u"/home/u/Зорелік"_s << bytes("zorelik\0Zorelik\0", 16);
    // A name outside Latin-1 falls through to the next source, here the executable, and not
    // straight to the default.
    QTest::newRow("Cyrillic RESOURCE_NAME")
        << u"зорелік"_s << u"/usr/bin/clock"_s << bytes("clock\0Zorelik\0", 14);
    QTest::newRow("no name at all") << QString() << QString() << bytes("zorelik\0Zorelik\0", 16);
    // Nothing follows the last slash, so this counts as no name.
    QTest::newRow("folder only") << QString() << u"/usr/bin/"_s << bytes("zorelik\0Zorelik\0", 16);
}

void TestWindowClass::property() {
    QFETCH(QString, resourceName);
    QFETCH(QString, executable);
    QFETCH(QByteArray, expected);
    QCOMPARE(windowClassProperty(resourceName, executable), expected);
}

QTEST_APPLESS_MAIN(TestWindowClass)
#include "tst_windowclass.moc"
