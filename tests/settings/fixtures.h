// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include "settings/profilefile.h"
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

// The six values in the order the widget saves them, as one save.
inline QList<settings::IniValue> sixValues(int top, int left, int width, int height, bool onTop,
                                           bool snap) {
    return {{placementSection, QStringLiteral("Top"), top},
            {placementSection, QStringLiteral("Left"), left},
            {placementSection, QStringLiteral("Width"), width},
            {placementSection, QStringLiteral("Height"), height},
            {onTopSection, QStringLiteral("OnTop"), onTop ? 1 : 0},
            {snapSection, QStringLiteral("Snap"), snap ? 1 : 0}};
}

inline QList<settings::IniValue> designValues() {
    return sixValues(428, 524, 115, 117, true, false);
}

// A byte string literal with its NUL bytes, without the terminating one.
template <qsizetype N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}
