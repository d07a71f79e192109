// SPDX-License-Identifier: MIT
#include "widget/tform1.h"

#include <QApplication>
#include <QBackingStore>
#include <QBitmap>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include "assets/pictures.h"
#include "widget/desktop.h"
#include "widget/faceelements.h"
#include "widget/translucency.h"
#include "widget/x11.h"

TForm1 *Form1 = nullptr;

namespace {

const QColor Magenta(255, 0, 255);
const QColor Light3D(227, 227, 227);
const QColor WindowColour(255, 255, 255);
const QColor White(255, 255, 255);

} // namespace

TForm1::TForm1(const QByteArray &settingsPath, const QString &shownSettingsPath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_settingsPath(settingsPath),
      m_shownSettingsPath(shownSettingsPath) {
    Form1 = this;
    x11::prepare(); // answered while the window is built
    // Also the window's accessible name.
    setWindowTitle(Caption);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Magenta);
    setPalette(pal);
    if (desktopCompositesByAlpha()) {
        // The colour key and the opacity go into the pixels (see paintEvent).
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAutoFillBackground(true);
        setWindowOpacity(DesignOpacity / 255.0);
    }
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    move(DesignPosition);
    resizeTo(DesignSize);
    applyStayOnTop();

    createFace();
    createTimers();
    createPopupMenu();
    FormCreate();
    bringWithinReach();
    createNativeWindow();
    // Qt moves the window onto another screen first; it is then checked.
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &TForm1::bringWithinReach); });
}

// The native window is created once the settings have placed the window,
// so that it starts where it will be shown: weston takes an X window's place
// from where it was created and moves it aside on any earlier request. On
// X11 the stay-on-top state is the program's own (see applyStayOnTop): Qt
// creates the window without it, and every later change is made in place.
void TForm1::createNativeWindow() {
    const Qt::WindowFlags flags = windowFlags();
    if (x11::available())
        overrideWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
    winId();
    overrideWindowFlags(flags);
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createFace() {
    const QPixmap skin = QPixmap::fromImage(zorelik::assets::skin.image());
    const QPixmap check = QPixmap::fromImage(zorelik::assets::check.image());
    const QPixmap question = QPixmap::fromImage(zorelik::assets::question.image());

    // Creation order is stacking order: later elements lie on top.
    Image1 = new TImage(this, QRect(1, -2, 113, 129), skin);
    Image1->setMouseTracking(true);
    Label1 = new TLabel(this, {32, 22}, QStringLiteral("00"), faceFont(40, true), Light3D);
    Label2 =
        new TLabel(this, {33, 86}, QStringLiteral("00000000"), faceFont(11, true), WindowColour);
    Label3 = new TLabel(this, {70, 97}, QStringLiteral("0000"), faceFont(11, true), Light3D);
    Label4 = new TLabel(this, {12, 97}, QStringLiteral("00000000"), faceFont(11, true), Light3D);
    Label5 = new TLabel(this, {20, 4}, QStringLiteral("Сьогодні: "), faceFont(11, true), Light3D);
    Image2 = new TImage(this, QRect(90, 4, 13, 12));
    Image2->setHint(QStringLiteral("Закрити"));
    Image4 = new TImage(this, QRect(80, 6, 10, 12));
    Image4->setHint(QStringLiteral("Інформація про програму (Закрито)"));
    Label6 = new TLabel(this, {18, 22}, QStringLiteral("Зорелік 1.1"), faceFont(11, false), White);
    Label7 =
        new TLabel(this, {16, 39}, QStringLiteral(" ВШ \"Гомирь\" "), faceFont(11, false), White);
    Label8 = new TLabel(this, {18, 68}, ContactAddress, faceFont(9, false), White);
    Label9 = new TLabel(this, {16, 67}, QStringLiteral("Час:"), faceFont(12, false), White);
    Image3 = new TImage(this, QRect(QPoint(8, 5), check.size()), check);
    Image3->setHint(QStringLiteral("Відображати поверх вікон (Ввімкнено)"));
    Image5 = new TImage(this, QRect(QPoint(80, 5), question.size()), question);
    Image5->setHint(QStringLiteral("Інформація про програму (Відкрито)"));
    Image6 = new TImage(this, QRect(8, 5, 10, 12));
    Image6->setHint(QStringLiteral("Відображати поверх вікон (Вимкнено)"));

    Label6->hide();
    Label7->hide();
    Label8->hide();
    Image5->hide();

    const std::pair<QWidget *, const char *> names[] = {
        {Image1, "Image1"}, {Label1, "Label1"}, {Label2, "Label2"}, {Label3, "Label3"},
        {Label4, "Label4"}, {Label5, "Label5"}, {Image2, "Image2"}, {Image4, "Image4"},
        {Label6, "Label6"}, {Label7, "Label7"}, {Label8, "Label8"}, {Label9, "Label9"},
        {Image3, "Image3"}, {Image5, "Image5"}, {Image6, "Image6"},
    };
    for (const auto &[element, name] : names)
        element->setObjectName(QLatin1String(name));

    for (QObject *child : children()) {
        if (auto *element = qobject_cast<QWidget *>(child))
            element->installEventFilter(this);
    }
}

// The window asks the window manager to map it first, and loads the face's
// fonts while that happens: both come before the first paint. At the first
// showing the elements join after the map request: showing the first of
// them sets up Qt's accessibility bridge, a few milliseconds of talking to
// the session bus and the X server that the map request need not wait for.
void TForm1::setVisible(bool visible) {
    QWidgetList elements;
    if (visible && !testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        for (QObject *child : children()) {
            auto *element = qobject_cast<QWidget *>(child);
            if (element && !element->isWindow() && !element->isHidden()) {
                element->hide();
                elements.append(element);
            }
        }
    }
    QWidget::setVisible(visible);
    if (visible) {
        x11::flush();
        for (QWidget *element : std::as_const(elements))
            element->show();
        prepareFace();
    }
}

void TForm1::prepareFace() {
    for (QObject *child : children()) {
        if (auto *label = qobject_cast<TLabel *>(child))
            label->prepare();
    }
}

void TForm1::paintEvent(QPaintEvent *event) {
    prepareFace();
    m_clockTiles.clear();
    QWidget::paintEvent(event);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        QPainter painter(this);
        paintFaceExactly(painter, event->rect());
    }
    FormPaint();
    if (!TrayIcon && m_trayRegistration)
        m_trayRegistration->start(0); // once this paint is on the screen
}

// The size is fixed, so that tiling window managers float the window
// instead of resizing it, and no window manager changes it.
void TForm1::resizeTo(QSize size) {
    setFixedSize(size);
}

// The face as the window shows it within area: the elements that are not
// hidden, in stacking order, on the magenta background.
QImage TForm1::composeFace(const QRect &area) const {
    QImage face(area.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&face);
    painter.translate(-area.topLeft());
    paintFace(painter, area);
    return face;
}

void TForm1::paintFace(QPainter &painter, const QRect &area) const {
    painter.fillRect(area, Magenta);
    for (QObject *child : children()) {
        auto *element = qobject_cast<QWidget *>(child);
        if (!element || element->isHidden() || !element->geometry().intersects(area))
            continue;
        painter.save();
        painter.translate(element->pos());
        if (auto *image = qobject_cast<TImage *>(element))
            image->draw(painter);
        else if (auto *label = qobject_cast<TLabel *>(element))
            label->draw(painter, area.translated(-element->pos()));
        painter.restore();
    }
}

// Paints area of the face into the window's backing store and shows it at
// once, as a repaint of the window would, but without the widget repaint
// machinery: the clock's tick is the widget's one steady cost.
void TForm1::repaintFaceNow(const QRect &area) {
    QBackingStore *store = backingStore();
    const QWindow *window = windowHandle();
    // Until the window is first shown on the screen its backing store has
    // nothing to paint into; Qt paints the whole face then.
    if (!store || !window || !window->isExposed() || store->size() != size() ||
        !store->paintDevice()) {
        update(area);
        return;
    }
    FormPaint();
    const QRegion region(area);
    store->beginPaint(region);
    QImage *image = storeImage();
    const QByteArray look = image ? clockLook(area) : QByteArray();
    const QImage *tile = image ? m_clockTiles.find(look) : nullptr;
    if (!tile || !copyTile(*image, area.topLeft(), *tile)) {
        QPainter painter(store->paintDevice());
        painter.setClipRect(area);
        paintFaceExactly(painter, area);
        painter.end();
        if (image)
            m_clockTiles.keep(look, image->copy(area));
    }
    store->endPaint();
    store->flush(region);
}

// The backing store's pixels, where they are a plain image at one pixel per
// pixel of the window.
QImage *TForm1::storeImage() const {
    QBackingStore *store = backingStore();
    auto *image = store ? dynamic_cast<QImage *>(store->paintDevice()) : nullptr;
    return image && image->devicePixelRatio() == 1 ? image : nullptr;
}

// What the window shows within area, as far as the ticks change it: only
// the clock's glyphs change between its tiles' paints; anything else that
// changes the face repaints the window, and that clears them.
QByteArray TForm1::clockLook(const QRect &area) const {
    const qint32 box[] = {area.x(), area.y(), area.width(), area.height()};
    return QByteArray(reinterpret_cast<const char *>(box), sizeof box) +
           Label9->lookWithin(area.translated(-Label9->pos()));
}

// What a repaint of the window paints within area, for a painter with area
// as its clip or its whole device.
void TForm1::paintFaceExactly(QPainter &painter, const QRect &area) const {
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(),
                          keyedTranslucent(composeFace(area), Magenta.rgb(), m_opacity));
    } else {
        paintFace(painter, area);
    }
}

// Paints the tiles of the clock's next minute in one go, so that its ticks
// copy them rather than each painting its digits the first time.
void TForm1::warmClockTiles() {
    const QImage *image = storeImage();
    if (!image)
        return;
    const QTime now = QTime::currentTime();
    QStringList coming;
    for (int second = 1; second <= 60; ++second)
        coming.append(timeLabelText(now.addSecs(second), m_timeSettings));
    Label9->rehearseChanges(coming, [&](const QRect &change) {
        const QRect area = change.translated(Label9->pos());
        const QByteArray look = clockLook(area);
        if (m_clockTiles.find(look))
            return;
        QImage tile(area.size(), image->format());
        QPainter painter(&tile);
        painter.translate(-area.topLeft());
        paintFaceExactly(painter, area);
        painter.end();
        m_clockTiles.keep(look, tile);
    });
}

void TForm1::FormPaint() {
    RefreshDate();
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

// Magenta is the colour key: the window's shape is every other pixel of the
// composed face, so magenta is invisible and lets the mouse through.
void TForm1::updateMask() {
    prepareFace();
    // Only the elements can be anything but magenta, so only their bounding
    // rectangle is composed, whatever the window's size.
    const QRect area = childrenRect() & rect();
    const QImage face = composeFace(area);
    QRegion shape(QBitmap::fromImage(face.createMaskFromColor(Magenta.rgb(), Qt::MaskInColor)));
    shape.translate(area.topLeft());
    if (shape != m_shape) {
        m_shape = shape;
        setMask(shape);
        x11::flush();
    }
}
