// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPoint>

// Pieces of the window's picture as they were once painted, by what they
// show: the clock shows the same few digits in the same places over and
// over, and copying their pixels back costs a fraction of painting them.
class PaintedTiles {
public:
    // The pixels kept under key, or null.
    const QImage *find(const QByteArray &key) const;
    // Keeps tile under key; the oldest tiles go first past a small limit.
    void keep(const QByteArray &key, const QImage &tile);
    // Forgets every tile: the picture under them changed.
    void clear();
    qsizetype size() const { return m_tiles.size(); }

    static constexpr qsizetype Limit = 128;

private:
    QHash<QByteArray, QImage> m_tiles;
    QList<QByteArray> m_order; // oldest first
};

// Copies tile into target with its top-left corner at `at`; false, and
// nothing copied, unless both have the same pixel format and the tile fits.
bool copyTile(QImage &target, QPoint at, const QImage &tile);
