// SPDX-License-Identifier: MIT
#include "assets/assets.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include "assets/pictures.h"

namespace zorelik::assets {

namespace {

// The icon drawn from its compiled pixels. Qt's own engine, given the PNG
// files, would decode every size up front after asking each image format
// plugin about each file; this one makes a pixmap of one size when that size
// is drawn, picked and scaled as Qt's engine picks and scales it.
class PictureIconEngine final : public QIconEngine {
public:
    explicit PictureIconEngine(QList<const Picture *> pictures) : m_pictures(std::move(pictures)) {}

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
        const Picture *picture = bestFor(size);
        if (!picture)
            return {};
        QSize actual(picture->width, picture->height);
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        const Picture *picture = bestFor(size);
        if (!picture)
            return {};
        QPixmap pixmap = QPixmap::fromImage(picture->image());
        const QSize actual = actualSize(size, mode, state);
        if (pixmap.size() != actual)
            pixmap = pixmap.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The disabled and selected looks come from the style, as for any icon.
        if (mode != QIcon::Normal)
            return QIcon(pixmap).pixmap(actual, mode, state);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const Picture *picture : m_pictures)
                sizes.append(QSize(picture->width, picture->height));
        }
        return sizes;
    }

    bool isNull() override { return m_pictures.isEmpty(); }
    QString key() const override { return QStringLiteral("PictureIconEngine"); }
    QIconEngine *clone() const override { return new PictureIconEngine(*this); }

private:
    // The smallest picture that covers the area asked for, else the largest.
    const Picture *bestFor(const QSize &size) const {
        const qint64 wanted = qint64(size.width()) * size.height();
        const Picture *best = nullptr;
        for (const Picture *picture : m_pictures) {
            const qint64 area = qint64(picture->width) * picture->height;
            const qint64 bestArea = best ? qint64(best->width) * best->height : 0;
            if (!best || (area >= wanted ? bestArea < wanted || area < bestArea : area > bestArea))
                best = picture;
        }
        return best;
    }

    QList<const Picture *> m_pictures;
};

} // namespace

QIcon appIcon() {
    // Each size is drawn separately, so the one nearest is scaled, not one for all.
    return QIcon(
        new PictureIconEngine({&icon16, &icon32, &icon48, &icon64, &icon72, &icon96, &icon128}));
}

} // namespace zorelik::assets
