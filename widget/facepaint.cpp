// SPDX-License-Identifier: MIT
// How the face is painted; widget/PAINTING.md tells the whole of it.
#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVarLengthArray>
#include <QWindow>
#include <cmath>

#include "widget/desktop.h"
#include "widget/faceelements.h"
#include "widget/tform1.h"
#include "widget/translucency.h"
#include "widget/x11.h"

namespace {

const QColor Magenta(255, 0, 255);

// The device pixels that hold any part of area, for a device of dpr device
// pixels to one device-independent pixel.
QRect devicePixels(const QRect &area, qreal dpr) {
    const int left = int(std::floor(area.left() * dpr));
    const int top = int(std::floor(area.top() * dpr));
    const int right = int(std::ceil((area.right() + 1) * dpr));
    const int bottom = int(std::ceil((area.bottom() + 1) * dpr));
    return QRect(left, top, right - left, bottom - top);
}

// The part of the window to compose so that every glyph lands on the same
// fraction of a device pixel as in the whole face: area itself at a whole
// scale; at a fractional one, where a translation by a whole number of
// device pixels still rounds some glyphs' places differently, from the
// window's corner.
QRect composedArea(const QRect &area, qreal dpr) {
    if (dpr == std::floor(dpr))
        return area;
    return QRect(QPoint(0, 0), area.bottomRight());
}

// The device-independent pixels that hold any part of a device region.
QRegion independentPixels(const QRegion &device, qreal dpr) {
    if (dpr == 1)
        return device;
    QRegion region;
    for (const QRect &r : device) {
        const int left = int(std::floor(r.left() / dpr));
        const int top = int(std::floor(r.top() / dpr));
        const int right = int(std::ceil((r.right() + 1) / dpr));
        const int bottom = int(std::ceil((r.bottom() + 1) / dpr));
        region += QRect(left, top, right - left, bottom - top);
    }
    return region;
}

// Runs draw with the painter addressing device pixels: fills and pictures
// then land on whole device pixels, copied rather than resampled.
template <typename Draw> void inDevicePixels(QPainter &painter, qreal dpr, Draw draw) {
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr), true);
    draw();
    painter.restore();
}

} // namespace

void TForm1::paintEvent(QPaintEvent *event) {
    prepareFace();
    QPainter painter(this);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        const qreal dpr = devicePixelRatio();
        // A pixel more each way: Qt rounds the repainted area to device
        // pixels its own way at a fractional scale.
        const QRect area = composedArea(event->rect().adjusted(-1, -1, 1, 1) & rect(), dpr);
        const QImage face = keyedTranslucent(composeFace(area, dpr), Magenta.rgb(), m_opacity);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        inDevicePixels(painter, dpr,
                       [&] { painter.drawImage(devicePixels(area, dpr).topLeft(), face); });
    } else {
        // A pixel more each way, as Qt may round the area outwards.
        paintFace(painter, event->rect().adjusted(-1, -1, 1, 1));
    }
    painter.end();
    FormPaint();
}

// The face's device pixels that hold any part of area, painted as on the
// window (see composedArea).
QImage TForm1::composeFace(const QRect &area, qreal dpr) const {
    QImage face(devicePixels(area, dpr).size(), QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(dpr);
    QPainter painter(&face);
    painter.translate(-area.topLeft());
    paintFace(painter, area);
    painter.end();
    face.setDevicePixelRatio(1);
    return face;
}

// The face within area: magenta, then the elements that are not hidden, in
// stacking order. The area and the painter's clip limit what is painted,
// never how: an element, or a glyph, that cannot reach area is left out.
void TForm1::paintFace(QPainter &painter, const QRect &area) const {
    const qreal dpr = painter.device()->devicePixelRatio();
    inDevicePixels(painter, dpr, [&] {
        painter.fillRect(devicePixels(rect(), dpr).adjusted(0, 0, 1, 1), Magenta);
    });
    for (QObject *child : children()) {
        auto *element = qobject_cast<QWidget *>(child);
        if (!element || element->isHidden())
            continue;
        if (auto *image = qobject_cast<TImage *>(element)) {
            // A device pixel more each way: the rounding of its place.
            const QRect reach = QRect(image->pos(), image->pictureSize()).adjusted(-1, -1, 1, 1);
            if (image->isEmpty() || !reach.intersects(area))
                continue;
            const QPoint at(qRound(element->x() * dpr), qRound(element->y() * dpr));
            inDevicePixels(painter, dpr, [&] { painter.drawImage(at, image->pixelsFor(dpr)); });
        } else if (auto *label = qobject_cast<TLabel *>(element)) {
            const QRect within = area.translated(-label->pos());
            if (!label->reach().intersects(within))
                continue;
            painter.save();
            painter.translate(label->pos());
            label->draw(painter, within);
            painter.restore();
        }
    }
}

// The clock's tick repaints the window now, within the pixels the new
// text can change, so that the second shows right at its boundary. The
// elements paint nothing themselves, so Qt's paint pass leaves them out
// rather than send each an empty paint event. No update is lost meanwhile:
// a label whose text changes asks the window to repaint it.
void TForm1::showTime(const QString &text) {
    const std::optional<QRect> change = Label9->changeCaption(text);
    if (!change || !Label9->isVisible())
        return;
    QVarLengthArray<QWidget *, 32> leftOut;
    for (QObject *child : children()) {
        if (!child->isWidgetType())
            continue;
        auto *element = static_cast<QWidget *>(child);
        if (!element->isWindow() && !element->isHidden() && element->updatesEnabled()) {
            element->setAttribute(Qt::WA_UpdatesDisabled);
            leftOut.append(element);
        }
    }
    repaint(change->translated(Label9->pos()));
    for (QWidget *element : std::as_const(leftOut))
        element->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void TForm1::scheduleMaskUpdate() {
    if (m_maskPending)
        return;
    m_maskPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_maskPending = false;
            updateMask();
        },
        Qt::QueuedConnection);
}

// Magenta is the colour key: the window's shape is every other device pixel
// of the composed face, so magenta is invisible and lets the mouse through.
// On X11 the shape is set in device pixels: a mask in device-independent
// pixels could not follow the skin's edge at a fractional scale.
void TForm1::updateMask() {
    prepareFace();
    const qreal dpr = devicePixelRatio();
    const QImage face = composeFace(rect(), dpr);
    const QRegion shape(
        QBitmap::fromImage(face.createMaskFromColor(Magenta.rgb(), Qt::MaskInColor)));
    if (shape == m_shape)
        return;
    m_shape = shape;
    if (desktopPlatform().x11) {
        x11::setShape(this, shape);
    } else {
        setMask(independentPixels(shape, dpr));
    }
}

void TForm1::FormPaint() {
    RefreshDate();
}
