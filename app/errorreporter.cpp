// SPDX-License-Identifier: MIT
#include "app/errorreporter.h"

#include <QMessageBox>

#include "app/errortext.h"

void reportError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, errorMessageText(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
