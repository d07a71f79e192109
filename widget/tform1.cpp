// SPDX-License-Identifier: MIT
#include "widget/tform1.h"

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include "assets/pictures.h"
#include "widget/desktop.h"
#include "widget/faceelements.h"
#include "widget/pressreplay.h"
#include "widget/windowclass.h"
#include "widget/x11.h"

TForm1 *Form1 = nullptr;

namespace {

const QColor Light3D(227, 227, 227);
const QColor WindowColour(255, 255, 255);
const QColor White(255, 255, 255);

} // namespace

TForm1::TForm1(const QByteArray &settingsPath, const QString &shownSettingsPath, QWidget *parent,
               Surround surround)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_settingsPath(settingsPath),
      m_shownSettingsPath(shownSettingsPath) {
    Form1 = this;
    x11::prepare(); // answered while the window is built
    x11::keepWindowClass(windowClassProperty(qEnvironmentVariable("RESOURCE_NAME"),
                                             QCoreApplication::arguments().value(0)));
    // Also the window's accessible name.
    setWindowTitle(Caption);
    if (surround == Surround::AsTheDesktopNeeds)
        surround = desktopPlatform().compositesByAlpha ? Surround::AlphaChannel : Surround::Shaped;
    if (surround == Surround::AlphaChannel) {
        // The colour key and the opacity go into the pixels (see paintEvent).
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // paintEvent paints every pixel.
        setAttribute(Qt::WA_OpaquePaintEvent);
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
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        QTimer::singleShot(0, this, [this] {
            bringWithinReach();
            if (desktopPlatform().layerShell)
                layerOutputRemoved();
        });
    });
}

// The native window is created once the settings have placed the window,
// so that it starts where it will be shown: weston takes an X window's place
// from where it was created and moves it aside on any earlier request. On
// X11 the stay-on-top state is the program's own (see applyStayOnTop): Qt
// creates the window without it, and every later change is made in place.
void TForm1::createNativeWindow() {
    const Qt::WindowFlags flags = windowFlags();
    if (desktopPlatform().x11)
        overrideWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
    winId();
    overrideWindowFlags(flags);
    if (desktopPlatform().layerShell)
        adoptLayerSurface();
    // A screen of another scale takes a shape of its own device pixels.
    connect(windowHandle(), &QWindow::screenChanged, this, [this] { scheduleMaskUpdate(); });
    // Until its first exposure: the tray icon registers after it.
    windowHandle()->installEventFilter(this);
    // A press after the compositor moved the window may reach XWayland's
    // pointer device alone.
    if (desktopPlatform().x11 && x11::serverIsXWayland())
        new PressReplay(this); // the window's child
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

namespace {

// A compiled-in picture at every scale it was drawn at.
QList<ScaledPicture> drawings(const zorelik::assets::Drawings &picture) {
    return {{picture.x1.image(), 1}, {picture.x1_5.image(), 1.5}, {picture.x2.image(), 2}};
}

} // namespace

void TForm1::createFace() {
    const QList<ScaledPicture> skin = drawings(zorelik::assets::skin);
    const QList<ScaledPicture> check = drawings(zorelik::assets::check);
    const QList<ScaledPicture> question = drawings(zorelik::assets::question);
    const QSize indicator(zorelik::assets::check.x1.width, zorelik::assets::check.x1.height);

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
    Image3 = new TImage(this, QRect(QPoint(8, 5), indicator), check);
    Image3->setHint(QStringLiteral("Відображати поверх вікон (Ввімкнено)"));
    Image5 = new TImage(this, QRect(QPoint(80, 5), indicator), question);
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

// Once prepared, a label prepares itself again at a font change.
void TForm1::prepareFace() {
    if (m_facePrepared)
        return;
    m_facePrepared = true;
    for (QObject *child : children()) {
        if (auto *label = qobject_cast<TLabel *>(child))
            label->prepare();
    }
}

// The size is fixed, so that tiling window managers float the window
// instead of resizing it, and no window manager changes it.
void TForm1::resizeTo(QSize size) {
    setFixedSize(size);
}
