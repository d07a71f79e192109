// SPDX-License-Identifier: MIT
#include "widget/faceelements.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace {

// A label reads as its caption.
class LabelAccessible : public QAccessibleWidget {
public:
    explicit LabelAccessible(TLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TLabel *>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

// The face's elements as assistive technology reads them: pictures as
// graphics named by their hints rather than as empty panels, labels by their
// captions.
QAccessibleInterface *faceAccessible(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TImage")) {
        auto *picture = static_cast<QWidget *>(object);
        return new QAccessibleWidget(picture, QAccessible::Graphic, picture->toolTip());
    }
    if (className == QLatin1String("TLabel"))
        return new LabelAccessible(static_cast<TLabel *>(object));
    return nullptr;
}

void installAccessibleFactory() {
    static const bool installed = (QAccessible::installFactory(faceAccessible), true);
    Q_UNUSED(installed);
}

// Tells assistive technology of a change once the window has been shown:
// none can ask for an element before, and the first change Qt is told of
// sets up its accessibility bridge, a few milliseconds of talking to the
// session bus that the window's first showing should not wait for. Changes
// while the window is hidden from the tray are told too.
void announce(QWidget *element, QAccessible::Event change) {
    // Qt looks the element's interface up for every event, listened to
    // or not: with no assistive technology listening, nothing is sent.
    if (!element->window()->testAttribute(Qt::WA_WState_ExplicitShowHide) ||
        !QAccessible::isActive())
        return;
    QAccessibleEvent event(element, change);
    QAccessible::updateAccessibility(&event);
}

} // namespace

QFont faceFont(int pixelHeight, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

TImage::TImage(QWidget *parent, const QRect &geometry, const QList<ScaledPicture> &drawings)
    : QWidget(parent), m_drawings(drawings) {
    installAccessibleFactory();
    setGeometry(geometry);
    setContextMenuPolicy(Qt::NoContextMenu);
    std::sort(m_drawings.begin(), m_drawings.end(),
              [](const ScaledPicture &a, const ScaledPicture &b) { return a.scale < b.scale; });
}

// The hint is also the accessible name (see faceAccessible) and the
// description, which falls back on the tool tip.
void TImage::setHint(const QString &hint) {
    setToolTip(hint);
    setToolTipDuration(10000);
    announce(this, QAccessible::NameChanged);
}

QSize TImage::pictureSize() const {
    return m_drawings.isEmpty() ? QSize() : m_drawings.front().pixels.size();
}

QImage TImage::pixelsFor(qreal dpr) const {
    if (m_drawings.isEmpty())
        return {};
    const ScaledPicture *source = &m_drawings.back();
    for (const ScaledPicture &drawing : m_drawings) {
        if (qFuzzyCompare(drawing.scale, dpr))
            return drawing.pixels;
        if (drawing.scale > dpr) {
            source = &drawing;
            break;
        }
    }
    if (!m_resized.pixels.isNull() && qFuzzyCompare(m_resized.scale, dpr))
        return m_resized.pixels;
    const QSize size = pictureSize();
    const QSize target(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    m_resized = {source->pixels.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation), dpr};
    return m_resized.pixels;
}

TLabel::TLabel(QWidget *parent, QPoint topLeft, const QString &text, const QFont &font,
               const QColor &colour)
    : QWidget(parent) {
    // One line, left to right, as QPainter::drawText lays out a single-line
    // label.
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    setContextMenuPolicy(Qt::NoContextMenu);
    move(topLeft);
    installAccessibleFactory();
    m_caption = text;
    setFixedSize(0, 0);
}

// Loading the font and laying the caption out waits until the label is
// first needed: the window can then be shown while its fonts load (see
// TForm1::setVisible).
void TLabel::prepare() {
    if (m_prepared)
        return;
    m_prepared = true;
    m_layout.setFont(QFont(font(), this));
    m_glyphBoxes.clear();
    m_digits = {};
    m_textHeight = QFontMetricsF(m_layout.font()).height();
    layOut();
    fitToText();
}

bool TLabel::setCaption(const QString &text) {
    const std::optional<QRect> change = changeCaption(text);
    if (!change)
        return false;
    // The window paints the label; glyphs may reach past the label's box.
    if (QWidget *window = parentWidget(); window && isVisible())
        window->update(change->translated(pos()));
    else
        update(*change);
    return true;
}

// The text is shaped afresh at a change, unless only digits changed in a
// font that draws each digit alike wherever it stands (see DigitSwap); no
// other shortcut keeps old glyph places: kerning, and glyphs that reach past
// their neighbours, make that wrong for some fonts. What changed is every
// glyph that is not the same glyph of the same font in the same place, old
// and new.
std::optional<QRect> TLabel::changeCaption(const QString &text) {
    if (text == m_caption)
        return std::nullopt;
    const QString shownText = m_caption;
    m_caption = text;
    announce(this, QAccessible::NameChanged);
    if (!m_prepared)
        return rect();
    const QList<Glyph> shown = m_placed;
    if (!swapDigits(shownText))
        layOut();
    fitToText();
    const QList<Glyph> &now = m_placed;
    QRectF change;
    for (qsizetype i = 0; i < std::max(shown.size(), now.size()); ++i) {
        if (i < shown.size() && i < now.size() && shown[i] == now[i])
            continue;
        if (i < shown.size())
            change |= shown[i].reach;
        if (i < now.size())
            change |= now[i].reach;
    }
    return change.toAlignedRect();
}

// The glyphs of m_caption from those of the text shown, where only digits
// changed. While the shortcut is being checked, the text is shaped as well
// and that layout is kept.
bool TLabel::swapDigits(const QString &shown) {
    if (m_runs.size() != 1)
        return false;
    const std::optional<DigitSwap::Text> derived =
        m_digits.derive({shown, m_runs.front(), m_width}, m_caption);
    if (!derived)
        return false;
    if (m_digits.checking()) {
        layOut();
        m_digits.checked(m_runs.size() == 1 &&
                         sameLayout(*derived, {m_caption, m_runs.front(), m_width}));
        return true;
    }
    take({derived->run}, derived->width);
    return true;
}

// Where each glyph can leave pixels, in the label's coordinates: its
// outline's box, widened by two device-independent pixels each way for
// hinting, the LCD filter's spread and the rounding of the box to device
// pixels at any scale.
void TLabel::placeGlyphs() {
    m_placed.clear();
    QRectF reach;
    const QPointF origin = textOrigin();
    for (const QGlyphRun &run : std::as_const(m_runs)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF place = origin + places[i];
            const QRectF glyphReach =
                glyphBox(font, glyphs[i]).translated(place).adjusted(-2, -2, 2, 2);
            m_placed.append({font, glyphs[i], place, glyphReach});
            reach |= glyphReach;
        }
    }
    m_reach = reach.toAlignedRect();
}

// The font's box for a glyph, asked of the font once. A label shows a few
// dozen glyphs at most: a list searched in order costs less than a hash.
QRectF TLabel::glyphBox(const QRawFont &font, quint32 glyph) {
    const auto known =
        std::find_if(m_glyphBoxes.cbegin(), m_glyphBoxes.cend(),
                     [&](const auto &box) { return box.glyph == glyph && box.font == font; });
    if (known != m_glyphBoxes.cend())
        return known->box;
    const QRectF box = font.boundingRect(glyph);
    m_glyphBoxes.append({font, glyph, box});
    return box;
}

// The box is the text's natural width by the font's height, rounded up, as
// a plain label measures it.
void TLabel::layOut() {
    m_layout.setText(m_caption);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(QWIDGETSIZE_MAX);
        line.setPosition({0, 0});
    }
    m_layout.endLayout();
    take(m_layout.glyphRuns(), line.isValid() ? line.naturalTextWidth() : 0);
    if (m_runs.size() == 1)
        m_digits.learn({m_caption, m_runs.front(), m_width});
}

void TLabel::take(const QList<QGlyphRun> &runs, qreal width) {
    m_runs = runs;
    m_width = width;
    m_textSize = !m_caption.isEmpty() ? QRectF(0, 0, m_width, m_textHeight).toAlignedRect().size()
                                      : QSize(0, qCeil(m_textHeight));
    placeGlyphs();
    updateGeometry();
}

void TLabel::draw(QPainter &painter, const QRect &area) const {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    const QPointF origin = textOrigin();
    if (area.isNull() || area.contains(m_reach)) {
        for (const QGlyphRun &run : m_runs)
            painter.drawGlyphRun(origin, run);
        return;
    }
    qsizetype k = 0; // the glyph's index over all runs
    for (const QGlyphRun &run : m_runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        QList<quint32> someGlyphs;
        QList<QPointF> somePlaces;
        for (qsizetype i = 0; i < glyphs.size(); ++i, ++k) {
            if (m_placed[k].reach.intersects(area)) {
                someGlyphs.append(glyphs[i]);
                somePlaces.append(places[i]);
            }
        }
        if (someGlyphs.isEmpty())
            continue;
        QGlyphRun some = run;
        some.setGlyphIndexes(someGlyphs);
        some.setPositions(somePlaces);
        painter.drawGlyphRun(origin, some);
    }
}

// Sized to the text and fixed there: a widget asks its parent to lay out
// again at each size hint change (a posted event, another pass of the
// event loop every second for the clock) unless its size cannot change.
void TLabel::fitToText() {
    setFixedSize(sizeHint());
}

// Centred vertically on the font's height, to the same fraction of a pixel
// as QPainter::drawText centres a single line.
QPointF TLabel::textOrigin() const {
    return {0, (m_textSize.height() - m_textHeight) / 2};
}

void TLabel::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_prepared) {
        m_prepared = false;
        prepare();
    }
}
