// SPDX-License-Identifier: MIT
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

bool composedByWindow(const QWidget *element) {
    const QWidget *window = element->parentWidget();
    return window && window->testAttribute(Qt::WA_TranslucentBackground);
}

void TImage::draw(QPainter &painter) const {
    if (!m_picture.isNull())
        painter.drawPixmap(0, 0, m_picture);
}

void TImage::paintEvent(QPaintEvent *) {
    if (composedByWindow(this))
        return;
    QPainter painter(this);
    draw(painter);
}

TLabel::TLabel(QWidget *parent, QPoint topLeft, const QString &text, const QFont &font,
               const QColor &colour)
    : QLabel(parent) {
    // One line, left to right, as QPainter::drawText lays out a single-line
    // label.
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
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
    layOut();
    adjustSize();
}

bool TLabel::setCaption(const QString &text) {
    if (text == this->text())
        return false;
    setText(text);
    layOut();
    adjustSize();
    return true;
}

// The box is the text's natural width by the font's height, rounded up, as
// a plain label measures it.
void TLabel::layOut() {
    m_layout.setText(text());
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(QWIDGETSIZE_MAX);
        line.setPosition({0, 0});
    }
    m_layout.endLayout();
    m_textSize = !text().isEmpty()
                     ? QRectF(0, 0, line.naturalTextWidth(), m_textHeight).toAlignedRect().size()
                     : QLabel::sizeHint();
    updateGeometry();
}

void TLabel::paintEvent(QPaintEvent *) {
    if (composedByWindow(this))
        return;
    QPainter painter(this);
    draw(painter);
}

void TLabel::draw(QPainter &painter) const {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    if (m_layout.lineCount() == 0)
        return;
    // Centred vertically on the font's height, to the same fraction of a
    // pixel as QPainter::drawText centres a single line.
    m_layout.lineAt(0).draw(&painter, {0, (height() - m_textHeight) / 2});
}

void TLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout.setFont(QFont(font(), this));
        m_textHeight = QFontMetricsF(m_layout.font()).height();
        layOut();
    }
}
