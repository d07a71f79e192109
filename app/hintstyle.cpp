// SPDX-License-Identifier: MIT
#include "app/hintstyle.h"

#include <QApplication>
#include <QToolTip>

int HintStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returnData) const {
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return QToolTip::isVisible() ? 20 : 1000;
    case SH_ToolTip_FallAsleepDelay:
        // Qt would otherwise show the next hint at once for two seconds
        // after any hint, even one taken down by a move onto the skin.
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void applyHintAppearance() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(192, 192, 192));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    if (!dynamic_cast<HintStyle *>(QApplication::style()))
        QApplication::setStyle(new HintStyle);
}
