// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "readout/secondtimer.h"
#include "testfiles.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"

// Face elements by their designer names, bottom of the stacking order first.
inline const QStringList faceElementNames = {
    QStringLiteral("Image1"), QStringLiteral("Label1"), QStringLiteral("Label2"),
    QStringLiteral("Label3"), QStringLiteral("Label4"), QStringLiteral("Label5"),
    QStringLiteral("Image2"), QStringLiteral("Image4"), QStringLiteral("Label6"),
    QStringLiteral("Label7"), QStringLiteral("Label8"), QStringLiteral("Label9"),
    QStringLiteral("Image3"), QStringLiteral("Image5"), QStringLiteral("Image6"),
};

// A child of the form by its designer name; fails the test when missing.
template <typename T> T *named(const TForm1 &form, const char *name) {
    T *child = form.findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

inline QWidget *faceElement(const TForm1 &form, const QString &name) {
    return form.findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

inline QString faceElementName(const TForm1 &form, const QWidget *widget) {
    for (const QString &name : faceElementNames) {
        if (faceElement(form, name) == widget)
            return name;
    }
    return widget ? QStringLiteral("<other>") : QStringLiteral("<none>");
}

// Runs everything queued, such as the deferred mask update, and what that
// queues in turn.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window's stay-on-top state as the program keeps it, as the widget
// flags say and as the native window has it: all three must agree.
inline void checkStayOnTop(const TForm1 &form, bool expected) {
    QCOMPARE(form.stayOnTop(), expected);
    QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected);
    QVERIFY(form.windowHandle());
    QCOMPARE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), expected);
}

// A form with its settings file in a fresh temporary folder.
struct FormFixture {
    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("zorelik.ini"));
    TForm1 form;

    explicit FormFixture(Surround surround = Surround::AsTheDesktopNeeds)
        : form(QFile::encodeName(settingsPath), settingsPath, nullptr, surround) {}

    // Shown and settled, with the clock stopped so that nothing changes
    // the labels behind the test's back.
    void showQuiet() {
        named<SecondTimer>(form, "Timer1")->stop();
        named<SecondTimer>(form, "Timer2")->stop();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        settle();
    }
};
