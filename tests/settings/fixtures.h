#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Windows-1251 bytes for test fixtures, spelled out here so that the fixtures do not depend on
// the converter under test. Covers ASCII, А..я and the Ukrainian letters outside that block.
inline QByteArray win1251(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes += char(u);
        } else if (u >= u'А' && u <= u'я') {
            bytes += char(0xC0 + (u - u'А'));
        } else {
            switch (u) {
            case u'Ґ':
                bytes += '\xA5';
                break;
            case u'ґ':
                bytes += '\xB4';
                break;
            case u'Є':
                bytes += '\xAA';
                break;
            case u'є':
                bytes += '\xBA';
                break;
            case u'І':
                bytes += '\xB2';
                break;
            case u'і':
                bytes += '\xB3';
                break;
            case u'Ї':
                bytes += '\xAF';
                break;
            case u'ї':
                bytes += '\xBF';
                break;
            default:
                qFatal("win1251: no fixture byte for U+%04X", unsigned(u));
            }
        }
    }
    return bytes;
}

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
