#include "widget/faceelements.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

// Pictures read as graphics to assistive technology, not as empty panels.
QAccessibleInterface *pictureAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("TImage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

QFont faceFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

TImage::TImage(QWidget *parent, const QRect &geometry, const QPixmap &picture)
    : QWidget(parent), m_picture(picture) {
    static const bool factoryInstalled = (QAccessible::installFactory(pictureAccessible), true);
    Q_UNUSED(factoryInstalled);
    setGeometry(geometry);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TImage::setHint(const QString &hint) {
    setToolTip(hint);
    setToolTipDuration(10000);
    setAccessibleName(hint);
    setAccessibleDescription(hint);
}

void TImage::paintEvent(QPaintEvent *) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

TLabel::TLabel(QWidget *parent, QPoint topLeft, const QString &text, const QFont &font,
               const QColor &colour)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMargin(0);
    setIndent(0);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    setAutoFillBackground(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    move(topLeft);
    setText(text);
    adjustSize();
}

void TLabel::setCaption(const QString &text) {
    if (text == this->text())
        return;
    setText(text);
    adjustSize();
}
