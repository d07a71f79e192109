// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The window's WM_CLASS property (ICCCM 4.1.2.5): the instance name and the
// class name, each ended by a NUL byte, in Latin-1, since the property's type
// is STRING. Qt writes the application name there in UTF-8, and the program's
// name is Cyrillic. The instance is RESOURCE_NAME's value, else the file name
// of the executable, the first of them that Latin-1 can hold; the class is
// the program's own Latin name.
QByteArray windowClassProperty(const QString &resourceName, const QString &executable);
