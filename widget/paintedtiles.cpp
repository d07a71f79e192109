// SPDX-License-Identifier: MIT
#include "widget/paintedtiles.h"

#include <cstring>

// A bounded cache of painted images, with a raw pixel copy to put them back. m_tiles and m_order
// hold the same keys, so both change together.
const QImage *PaintedTiles::find(const QByteArray &key) const {
    const auto it = m_tiles.constFind(key);
    return it == m_tiles.constEnd() ? nullptr : &it.value();
}

void PaintedTiles::keep(const QByteArray &key, const QImage &tile) {
    // A known key keeps its place in the order: replacing its tile neither evicts another nor
    // makes it newer.
    if (!m_tiles.contains(key)) {
        if (m_order.size() >= Limit)
            m_tiles.remove(m_order.takeFirst());
        m_order.append(key);
    }
    m_tiles.insert(key, tile);
}

void PaintedTiles::clear() {
    m_tiles.clear();
    m_order.clear();
}

bool copyTile(QImage &target, QPoint at, const QImage &tile) {
    if (tile.isNull() || target.format() != tile.format() || target.depth() % 8 != 0 ||
        !target.rect().contains(QRect(at, tile.size())))
        return false;
    // Exact because the depth is whole bytes: 10 pixels at 32 bits make 40.
    const qsizetype rowBytes = qsizetype(tile.width()) * tile.depth() / 8;
    for (int y = 0; y < tile.height(); ++y) {
        uchar *row = target.scanLine(at.y() + y) + qsizetype(at.x()) * target.depth() / 8;
        std::memcpy(row, tile.constScanLine(y), size_t(rowBytes));
    }
    return true;
}
