// SPDX-License-Identifier: MIT
#pragma once

#include <QGlyphRun>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// A picture on the face: draws its bitmap at its top-left corner at natural
// size and takes clicks over its whole rectangle, even where it is empty.
class TImage : public QWidget {
    Q_OBJECT
public:
    TImage(QWidget *parent, const QRect &geometry, const QPixmap &picture = {});

    // A hint doubles as the accessible name and description.
    void setHint(const QString &hint);

    // Draws the picture with the element's top-left corner at the origin.
    void draw(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *) override;
    // Mouse events are taken so that the element keeps the mouse until
    // release and nothing reaches the window behind it; the window watches
    // them through an event filter.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    QPixmap m_picture;
};

// A label on the face: glyphs only, no background, sized to its text with
// its left edge fixed. Setting the text it already shows does nothing.
// The text is shaped once per change and that layout both sizes and paints
// the label; QLabel would shape it four times (three size hints and a paint)
// each second for the clock. Where only digits change and the font's digits
// are all as wide, as in the clock each second, the new digits' glyphs take
// the old ones' places and nothing is shaped at all.
class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget *parent, QPoint topLeft, const QString &text, const QFont &font,
           const QColor &colour);

    // Loads the font and lays the caption out, once; the label has no size
    // and draws nothing before.
    void prepare();

    // The text the label shows, and reads as to assistive technology.
    const QString &caption() const { return m_caption; }

    // Whether the text changed; the label repaints at the next pass of the
    // event loop.
    bool setCaption(const QString &text);
    // Sets the text and leaves the repaint to the caller: the area, in the
    // label's coordinates, whose pixels changed, or nothing when the text
    // is the same.
    std::optional<QRect> changeCaption(const QString &text);

    // Calls paint with the area each of the changes to texts, one after
    // another, would repaint, the label meanwhile drawn as it would look
    // after that change; stops at the first that is not of digits alone.
    // The label looks as before when it returns.
    void rehearseChanges(const QStringList &texts, const std::function<void(const QRect &)> &paint);

    // What the label shows within area (in its own coordinates): the glyphs
    // that reach it and their places, as bytes to tell one look from another.
    QByteArray lookWithin(const QRect &area) const;

    // Draws the text with the element's top-left corner at the origin; with
    // an area (in the label's coordinates) only the glyphs that reach it.
    void draw(QPainter &painter, const QRect &area = {}) const;

    QSize sizeHint() const override { return m_textSize; }
    QSize minimumSizeHint() const override { return m_textSize; }

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    void layOut();
    void fitToText();
    QPointF textOrigin() const;
    QList<QGlyphRun> runsWithin(const QRect &area) const;
    static QRectF inkOf(const QRawFont &font, quint32 glyph, QPointF place);
    struct Glyphs {
        QList<QGlyphRun> runs; // what is drawn: the layout's glyphs
        QList<QRectF> ink;     // where each glyph of the runs, in order, can leave ink
    };
    std::optional<QRect> swapDigits(const QString &shown, const QString &text,
                                    Glyphs &glyphs) const;

    QString m_caption;
    bool m_prepared = false;
    QTextLayout m_layout; // text only; the font is set by prepare
    Glyphs m_glyphs;
    // The glyphs of '0'..'9' in the layout's font, when they are all as wide.
    std::optional<std::array<quint32, 10>> m_digitGlyphs;
    qreal m_textHeight = 0;
    QSize m_textSize;
};

QFont faceFont(int pixelHeight, bool bold);

// A window with an alpha channel composes its face itself, so that the
// colour key and the opacity apply to the whole picture; its elements then
// draw nothing of their own.
bool composedByWindow(const QWidget *element);
