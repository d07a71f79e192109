// SPDX-License-Identifier: MIT
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "widget/tform1.h"

namespace {

// Builds the form's context menu and carries out what its entries ask for. createPopupMenu must
// run before the first request to open the menu, since openPopupMenu dereferences PopupMenu.
// Requests from the keyboard come in through contextMenuEvent or keyPressEvent and meet in
// openPopupMenu. The entries' triggered signals then lead to short slots that hand the check state
// or the command on to the form, while the opacity entries, made from a table, call SetOpacity
// directly.
struct OpacityLevel {
    const char *name;
    const char *caption;
    // Passed to SetOpacity as it stands and not computed from the caption: the entry captioned 50%
    // passes 90.
    int value;
};

// The captions name levels; the values are what the window gets.
constexpr OpacityLevel OpacityLevels[] = {
    {"N01", "30%", 50},   {"N101", "40%", 70},
    {"N201", "50%", 90},  {"N301", "60%", 110},
    {"N401", "70%", 130}, {"N501", "80%", 150},
    {"N601", "90%", 170}, {"N12", "Вимкнути (100%)", 250},
};

} // namespace

void TForm1::createPopupMenu() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

    N9 = PopupMenu->addAction(QStringLiteral("Відображати поверх вікон"));
    N9->setObjectName(QStringLiteral("N9"));
    N9->setCheckable(true);
    // setChecked() does not emit triggered, so this sets the mark alone and N9Click does not run
    // for it.
    N9->setChecked(true);
    connect(N9, &QAction::triggered, this, &TForm1::N9Click);

    N10 = PopupMenu->addAction(QStringLiteral("Захват вікна до екрану"));
    N10->setObjectName(QStringLiteral("N10"));
    N10->setCheckable(true);
    N10->setChecked(false);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);

    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N11"));

    ransparency1 = PopupMenu->addMenu(QStringLiteral("Прозорість форми"));
    ransparency1->setObjectName(QStringLiteral("ransparency1"));
    for (const OpacityLevel &level : OpacityLevels) {
        QAction *item = ransparency1->addAction(QString::fromUtf8(level.caption));
        item->setObjectName(QString::fromLatin1(level.name));
        item->setData(level.value);
        // The lambda holds this number by value, so each entry keeps its own level after the loop
        // has moved on.
        const int value = level.value;
        connect(item, &QAction::triggered, this, [this, value] { SetOpacity(value); });
    }

    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N13"));

    N1 = PopupMenu->addAction(QStringLiteral("Вибрати Скін"));
    N1->setObjectName(QStringLiteral("N1"));

    N8 = PopupMenu->addAction(QStringLiteral("Прог програму ..."));
    N8->setObjectName(QStringLiteral("N8"));
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);

    N14 = PopupMenu->addAction(QStringLiteral("Закрити"));
    N14->setObjectName(QStringLiteral("N14"));
    connect(N14, &QAction::triggered, this, &TForm1::N14Click);
}

void TForm1::openPopupMenu(const QPoint &globalPos) {
    // A second request while the menu is open leaves it where it is.
    if (!PopupMenu->isVisible())
        PopupMenu->popup(globalPos);
}

void TForm1::contextMenuEvent(QContextMenuEvent *event) {
    // Right clicks open the menu on release (see the mouse handlers).
    if (event->reason() != QContextMenuEvent::Mouse)
        openPopupMenu(mapToGlobal(QPoint(0, 0)));
    // Accepted for the mouse as well, so that the request does not travel on to a parent widget.
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    // Shift must be the only modifier: Ctrl+Shift+F10 goes on to QWidget.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || event->key() == Qt::Key_Menu) {
        openPopupMenu(mapToGlobal(QPoint(0, 0)));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The check items have already toggled themselves when these run.
void TForm1::N9Click() {
    SetStayOnTop(N9->isChecked());
}

void TForm1::N10Click() {
    ScreenSnap = N10->isChecked();
}

void TForm1::N8Click() {
    ShowAboutView();
}

void TForm1::N14Click() {
    close();
}
