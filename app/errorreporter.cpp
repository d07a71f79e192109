// SPDX-License-Identifier: MIT
#include "app/errorreporter.h"

#include <QMessageBox>
#include <cstdio>

#include "app/errortext.h"

// Shows an error in a box that blocks until dismissed, or prints it to stderr, both punctuated by
// errorMessageText.
void reportError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorMessageText(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void logError(const QString &text) {
    // guarded passes an empty text for exceptions not derived from std::exception.
    const QString line = text.isEmpty() ? QStringLiteral("unknown error") : errorMessageText(text);
    std::fprintf(stderr, "zorelik: %s\n", line.toUtf8().constData());
}
