// SPDX-License-Identifier: MIT
#include "widget/faceelements.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QRawFont>

#include <algorithm>

namespace {

// A label reads as its caption: QLabel's own text stays empty (see
// TLabel::changeCaption).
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
    if (!element->window()->testAttribute(Qt::WA_WState_ExplicitShowHide))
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

TImage::TImage(QWidget *parent, const QRect &geometry, const QPixmap &picture)
    : QWidget(parent), m_picture(picture) {
    installAccessibleFactory();
    setGeometry(geometry);
    setContextMenuPolicy(Qt::NoContextMenu);
}

// The hint is also the accessible name (see faceAccessible) and the
// description, which falls back on the tool tip.
void TImage::setHint(const QString &hint) {
    setToolTip(hint);
    setToolTipDuration(10000);
    announce(this, QAccessible::NameChanged);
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
    m_textHeight = QFontMetricsF(m_layout.font()).height();
    layOut();
    fitToText();
}

bool TLabel::setCaption(const QString &text) {
    const std::optional<QRect> change = changeCaption(text);
    if (change)
        update(*change);
    return change.has_value();
}

// QLabel's own text stays empty: the label draws its caption itself, and
// QLabel would mark its whole box for repainting at each change, and tell
// assistive technology of it even before the window is shown.
std::optional<QRect> TLabel::changeCaption(const QString &text) {
    if (text == m_caption)
        return std::nullopt;
    const std::optional<QRect> swapped =
        m_prepared ? swapDigits(m_caption, text, m_glyphs) : std::nullopt;
    m_caption = text;
    announce(this, QAccessible::NameChanged);
    if (!m_prepared)
        return rect();
    if (swapped)
        return swapped;
    layOut();
    fitToText();
    return rect();
}

// Puts the glyphs of text in place of those of shown in glyphs, when the two
// texts differ only in digits and every character has a glyph of its own:
// the places, and so the size, stay as they are. Returns the area to
// repaint; glyphs stay as they are when it cannot.
std::optional<QRect> TLabel::swapDigits(const QString &shown, const QString &text,
                                        Glyphs &glyphs) const {
    if (!m_digitGlyphs || glyphs.runs.size() != 1 || text.size() != shown.size())
        return std::nullopt;
    QGlyphRun &run = glyphs.runs.front();
    QList<quint32> indexes = run.glyphIndexes();
    if (indexes.size() != shown.size())
        return std::nullopt;
    const QRawFont font = run.rawFont();
    const QList<QPointF> places = run.positions();
    QList<QRectF> ink = glyphs.ink;
    QRectF change;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == shown[i])
            continue;
        const int from = shown[i].unicode() - u'0';
        const int to = text[i].unicode() - u'0';
        if (from < 0 || from > 9 || to < 0 || to > 9 || indexes[i] != (*m_digitGlyphs)[from])
            return std::nullopt;
        indexes[i] = (*m_digitGlyphs)[to];
        change |= ink[i];
        ink[i] = inkOf(font, indexes[i], places[i]);
        change |= ink[i];
    }
    run.setGlyphIndexes(indexes);
    glyphs.ink = ink;
    return change.translated(textOrigin()).toAlignedRect() & rect();
}

void TLabel::rehearseChanges(const QStringList &texts,
                             const std::function<void(const QRect &)> &paint) {
    const Glyphs real = m_glyphs;
    QString shown = m_caption;
    for (const QString &next : texts) {
        const std::optional<QRect> change = swapDigits(shown, next, m_glyphs);
        if (!change)
            break;
        paint(*change);
        shown = next;
    }
    m_glyphs = real;
}

// Where a glyph can leave ink, relative to the text's origin: its outline's
// box, and a pixel more above and below, where the hinting may move it.
// Antialiasing covers only the pixels the outline touches.
QRectF TLabel::inkOf(const QRawFont &font, quint32 glyph, QPointF place) {
    return font.boundingRect(glyph).translated(place).adjusted(0, -1, 0, 1);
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
    m_glyphs.runs = m_layout.glyphRuns();
    m_glyphs.ink.clear();
    for (const QGlyphRun &run : std::as_const(m_glyphs.runs)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            m_glyphs.ink.append(inkOf(font, glyphs[i], places[i]));
    }
    m_digitGlyphs.reset();
    if (m_glyphs.runs.size() == 1) {
        const QRawFont font = m_glyphs.runs.front().rawFont();
        const QList<quint32> digits = font.glyphIndexesForString(QStringLiteral("0123456789"));
        const QList<QPointF> advances = font.advancesForGlyphIndexes(digits);
        if (digits.size() == 10 && !digits.contains(0u) &&
            std::all_of(advances.begin(), advances.end(),
                        [&](QPointF a) { return a == advances.front(); })) {
            m_digitGlyphs.emplace();
            std::copy(digits.begin(), digits.end(), m_digitGlyphs->begin());
        }
    }
    m_textSize = !m_caption.isEmpty()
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

void TLabel::draw(QPainter &painter, const QRect &area) const {
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    const QPointF origin = textOrigin();
    for (const QGlyphRun &run : area.isNull() ? m_glyphs.runs : runsWithin(area))
        painter.drawGlyphRun(origin, run);
}

// The glyphs that can leave ink within area, by run.
QList<QGlyphRun> TLabel::runsWithin(const QRect &area) const {
    QList<QGlyphRun> within;
    const QPointF origin = textOrigin();
    qsizetype k = 0; // the glyph's index over all runs
    for (const QGlyphRun &run : m_glyphs.runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        QList<quint32> someGlyphs;
        QList<QPointF> somePlaces;
        for (qsizetype i = 0; i < glyphs.size(); ++i, ++k) {
            if (m_glyphs.ink[k].translated(origin).intersects(area)) {
                someGlyphs.append(glyphs[i]);
                somePlaces.append(places[i]);
            }
        }
        if (someGlyphs.isEmpty())
            continue;
        QGlyphRun some = run;
        some.setGlyphIndexes(someGlyphs);
        some.setPositions(somePlaces);
        within.append(some);
    }
    return within;
}

// Sized to the text and fixed there: QLabel asks its parent to lay out
// again at each text change (a posted event, another pass of the event loop
// every second for the clock) unless its size cannot change.
void TLabel::fitToText() {
    setFixedSize(sizeHint());
}

QByteArray TLabel::lookWithin(const QRect &area) const {
    QByteArray look;
    look.reserve(64);
    const QPointF origin = textOrigin();
    for (const QGlyphRun &run : runsWithin(area)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF at = origin + places[i];
            const qint32 item[] = {qint32(glyphs[i]), qRound(at.x() * 64), qRound(at.y() * 64)};
            look.append(reinterpret_cast<const char *>(item), sizeof item);
        }
    }
    return look;
}

// Centred vertically on the font's height, to the same fraction of a pixel
// as QPainter::drawText centres a single line.
QPointF TLabel::textOrigin() const {
    return {0, (height() - m_textHeight) / 2};
}

void TLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_prepared) {
        m_prepared = false;
        prepare();
    }
}
