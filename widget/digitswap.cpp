// SPDX-License-Identifier: MIT
#include "widget/digitswap.h"

namespace {

// Derives the glyph layout of a new clock text from an earlier one by exchanging digits, without
// shaping it. learn() fills a table of glyph, advance and height for each digit seen, and derive()
// reads it. A contradiction in learn() or a failed comparison passed to checked() clears m_usable,
// and nothing here sets it again, so derive() returns nothing from then on.
int digitOf(QChar c) {
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
}

} // namespace

bool DigitSwap::oneGlyphEach(const Text &text) {
    return text.run.glyphIndexes().size() == text.text.size() &&
           text.run.positions().size() == text.text.size() && !text.run.isRightToLeft();
}

void DigitSwap::learn(const Text &shaped) {
    if (!m_usable || !oneGlyphEach(shaped))
        return;
    if (!m_font.isValid())
        m_font = shaped.run.rawFont();
    else if (shaped.run.rawFont() != m_font)
        return; // another font: learned from when the clock is in it
    const QList<quint32> glyphs = shaped.run.glyphIndexes();
    const QList<QPointF> places = shaped.run.positions();
    for (qsizetype k = 0; k < glyphs.size(); ++k) {
        const int d = digitOf(shaped.text[k]);
        if (d < 0)
            continue;
        // A digit's advance is the distance to the next glyph, or to the text's width for the last
        // one: at 30 in a text 38 wide it is 8.
        const qreal next = k + 1 < places.size() ? places[k + 1].x() : shaped.width;
        const Digit seen{true, glyphs[k], next - places[k].x(), places[k].y()};
        Digit &digit = m_digits[d];
        if (!digit.known) {
            digit = seen;
        } else if (digit.glyph != seen.glyph || digit.advance != seen.advance ||
                   digit.y != seen.y) {
            // The font shapes this digit by its neighbours.
            m_usable = false;
            return;
        }
    }
}

std::optional<DigitSwap::Text> DigitSwap::derive(const Text &from, const QString &to) const {
    if (!m_usable || !oneGlyphEach(from) || from.text.size() != to.size() ||
        from.run.rawFont() != m_font)
        return std::nullopt;
    QList<quint32> glyphs = from.run.glyphIndexes();
    QList<QPointF> places = from.run.positions();
    qreal shift = 0;
    for (qsizetype k = 0; k < to.size(); ++k) {
        // The shift so far is applied before this character adds its own, so a changed digit keeps
        // its left edge and only what follows moves. If 1 is 5 wide and 8 is 9, going from 11:0 to
        // 18:0 moves the colon and the 0 by 4.
        places[k].rx() += shift;
        if (from.text[k] == to[k])
            continue;
        const int was = digitOf(from.text[k]);
        const int is = digitOf(to[k]);
        if (was < 0 || is < 0 || !m_digits[was].known || !m_digits[is].known)
            return std::nullopt;
        const Digit &digit = m_digits[is];
        glyphs[k] = digit.glyph;
        places[k].ry() = digit.y;
        shift += digit.advance - m_digits[was].advance;
    }
    Text derived{to, from.run, from.width + shift};
    derived.run.setGlyphIndexes(glyphs);
    derived.run.setPositions(places);
    if (shift != 0) {
        QRectF bounds = from.run.boundingRect();
        bounds.setWidth(bounds.width() + shift);
        derived.run.setBoundingRect(bounds);
    }
    return derived;
}

// Each agreement uses up one check; the count stops at 0, where checking() turns false.
void DigitSwap::checked(bool agreed) {
    if (!agreed)
        m_usable = false;
    else if (m_checksLeft > 0)
        --m_checksLeft;
}

bool sameLayout(const DigitSwap::Text &a, const DigitSwap::Text &b) {
    return a.text == b.text && a.width == b.width && a.run.rawFont() == b.run.rawFont() &&
           a.run.glyphIndexes() == b.run.glyphIndexes() && a.run.positions() == b.run.positions() &&
           a.run.boundingRect() == b.run.boundingRect() && a.run.flags() == b.run.flags();
}
