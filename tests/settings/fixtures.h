// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include "testfiles.h"

inline const QString placementSection = QStringLiteral("Розміщення вікна");
inline const QString onTopSection =
    QStringLiteral("Збереження параметрів: Відображати поверх вікон");
inline const QString snapSection = QStringLiteral("Збереження параметрів: Захват вікна до екрану");

// The file written from the widget's design state.
inline QByteArray designStateFile() {
    return win1251(u"[Розміщення вікна]\r\n"
                   u"Top=428\r\n"
                   u"Left=524\r\n"
                   u"Width=115\r\n"
                   u"Height=117\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\n"
                   u"OnTop=1\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\n"
                   u"Snap=0\r\n");
}

// A byte string literal with its NUL bytes, without the terminating one.
template <qsizetype N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}
