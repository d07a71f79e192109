// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// Hints wait a second before they appear; while one is up, moving straight
// onto another hinted element shows that one at once.
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;
};

void applyHintAppearance();
