// SPDX-License-Identifier: MIT
#include <QDesktopServices>
#include <QUrl>

#include "widget/faceelements.h"
#include "widget/tform1.h"

namespace {
const QString CalendarHeading = QStringLiteral("Сьогодні:");
const QString AboutHeading = QStringLiteral("Про прогр..");
} // namespace

void TForm1::ShowAboutView() {
    Image5->show();
    Image4->hide();
    Label1->hide();
    Label5->setCaption(AboutHeading);
    Label6->show();
    Label7->show();
    Label8->show();
    Label9->hide();
}

void TForm1::ShowCalendarView() {
    Image4->show();
    Image5->hide();
    showCalendarTexts();
}

FaceView TForm1::view() const {
    return Label1->isHidden() ? FaceView::About : FaceView::Calendar;
}

void TForm1::Image4Click() {
    ShowAboutView();
}

void TForm1::Image5Click() {
    ShowCalendarView();
}

void TForm1::Label6Click() {
    ShowCalendarView();
}

void TForm1::Label7Click() {
    ShowCalendarView();
}

void TForm1::Label5Click() {
    showCalendarTexts();
}

// The calendar texts without touching the info indicator.
void TForm1::showCalendarTexts() {
    Label1->show();
    Label5->setCaption(CalendarHeading);
    Label6->hide();
    Label7->hide();
    Label8->hide();
    Label9->show();
}

void TForm1::Image6Click() {
    SetStayOnTop(true);
    Image3->show();
    Image6->hide();
}

void TForm1::Image3Click() {
    SetStayOnTop(false);
    Image6->show();
    Image3->hide();
}

// The day number remembers in its tag which way it switched last; the tag
// starts at 0 whatever the window's style, so the first click turns
// stay-on-top off.
void TForm1::Label1Click() {
    if (Label1Tag == 0) {
        SetStayOnTop(false);
        Image6->show();
        Image3->hide();
        Label1Tag = 1;
    } else if (Label1Tag == 1) {
        SetStayOnTop(true);
        Image3->show();
        Image6->hide();
        Label1Tag = 0;
    }
}

void TForm1::Image2Click() {
    close();
}

void TForm1::Label8Click() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + ContactAddress));
}
