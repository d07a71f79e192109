// SPDX-License-Identifier: MIT
#pragma once

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <optional>

#include "widget/digitswap.h"

// The face's elements take the mouse, hints and assistive technology's
// questions; the window paints them all (see widget/PAINTING.md), so they
// paint nothing themselves.

// A picture drawn at one scale: its pixels and how many of them make one
// device-independent pixel.
struct ScaledPicture {
    QImage pixels;
    qreal scale = 1;
};

// A picture on the face: its bitmap at its top-left corner at natural size,
// clicks over its whole rectangle, even where it is empty.
class TImage : public QWidget {
    Q_OBJECT
public:
    // drawings: the picture drawn at one or more scales, 1 among them.
    TImage(QWidget *parent, const QRect &geometry, const QList<ScaledPicture> &drawings = {});

    // A hint doubles as the accessible name and description.
    void setHint(const QString &hint);

    bool isEmpty() const { return m_drawings.isEmpty(); }
    // The size of the picture in device-independent pixels.
    QSize pictureSize() const;
    // The picture's pixels for a device of dpr device pixels to one
    // device-independent pixel: the drawing made for that scale, or else
    // the nearest larger one resized without blending, so that its edges
    // against the colour key stay sharp.
    QImage pixelsFor(qreal dpr) const;

protected:
    // Mouse events are taken so that the element keeps the mouse until
    // release and nothing reaches the window behind it; the window watches
    // them through an event filter.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    QList<ScaledPicture> m_drawings;
    mutable ScaledPicture m_resized; // the last drawing resized for a scale
};

// A label on the face: glyphs only, no background, sized to its text with
// its left edge fixed. Setting the text it already shows does nothing.
// The text is shaped once per change, and that layout both sizes the label
// and is what the window paints.
class TLabel : public QWidget {
    Q_OBJECT
public:
    TLabel(QWidget *parent, QPoint topLeft, const QString &text, const QFont &font,
           const QColor &colour);

    // Loads the font and lays the caption out, once; the label has no size
    // and nothing to paint before.
    void prepare();

    // The text the label shows, and reads as to assistive technology.
    const QString &caption() const { return m_caption; }

    // Whether the text changed; the window repaints what changed at the
    // next pass of the event loop.
    bool setCaption(const QString &text);
    // Sets the text and leaves the repaint to the caller: the area, in the
    // label's coordinates, outside which no pixel of the window changes,
    // or nothing when the text is the same.
    std::optional<QRect> changeCaption(const QString &text);

    // Draws the text with the element's top-left corner at the origin: the
    // glyphs that can leave pixels within area (the label's coordinates),
    // all of them for a null area.
    void draw(QPainter &painter, const QRect &area = {}) const;
    // Where the text can leave pixels, in the label's coordinates.
    QRect reach() const { return m_reach; }
    // The glyphs drawn, as laid out.
    const QList<QGlyphRun> &glyphRuns() const { return m_runs; }

    QSize sizeHint() const override { return m_textSize; }
    QSize minimumSizeHint() const override { return m_textSize; }

protected:
    void changeEvent(QEvent *event) override;

    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    // A glyph as drawn: which, where, and the box its pixels can reach.
    struct Glyph {
        QRawFont font;
        quint32 index;
        QPointF place;
        QRectF reach;
        bool operator==(const Glyph &other) const {
            return index == other.index && place == other.place && font == other.font;
        }
    };

    void layOut();
    bool swapDigits(const QString &shown);
    void take(const QList<QGlyphRun> &runs, qreal width);
    void fitToText();
    QPointF textOrigin() const;
    void placeGlyphs();
    QRectF glyphBox(const QRawFont &font, quint32 glyph);

    QString m_caption;
    bool m_prepared = false;
    QTextLayout m_layout; // text only; the font is set by prepare
    QList<QGlyphRun> m_runs;
    qreal m_width = 0;     // the text's natural width
    QList<Glyph> m_placed; // the runs' glyphs, in order
    // The fonts' boxes for the glyphs shown so far.
    struct GlyphBox {
        QRawFont font;
        quint32 glyph;
        QRectF box;
    };
    QList<GlyphBox> m_glyphBoxes;
    DigitSwap m_digits;
    QRect m_reach;
    qreal m_textHeight = 0;
    QSize m_textSize;
};

QFont faceFont(int pixelHeight, bool bold);
