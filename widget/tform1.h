// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

#include "menus/trayclicks.h"
#include "readout/localclock.h"
#include "readout/timetext.h"
#include "widget/screenunits.h"

class QAction;
class QMenu;
class QMouseEvent;
class QPainter;
class QSystemTrayIcon;
class QWindow;
class SecondTimer;
class TImage;
class TLabel;
struct LayerPlace;

namespace settings {
enum class Setting;
}

enum class FaceView { Calendar, About };

// How the magenta surround is kept out of sight: by the X shape and the
// window opacity property, or in the window's own alpha channel where the
// desktop composites windows by it and ignores both.
enum class Surround { AsTheDesktopNeeds, Shaped, AlphaChannel };

// The one widget window: the skinned face, its two timers, the context
// menu, the tray icon with its menu, and the settings it keeps.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("Тимрук ВШ \"Гомирь\" Кверцин");
    static inline const QString ContactAddress = QStringLiteral("zorelik@example.org");
    static constexpr QPoint DesignPosition{524, 428};
    static constexpr QSize DesignSize{115, 117};
    static constexpr int DesignOpacity = 175;

    // settingsPath: the file LoadSettings reads and SaveSettings writes, as the kernel takes
    // it (empty when unknown: every save then fails); shownSettingsPath: how messages name it.
    TForm1(const QByteArray &settingsPath, const QString &shownSettingsPath,
           QWidget *parent = nullptr, Surround surround = Surround::AsTheDesktopNeeds);
    ~TForm1() override;

    // The face elements, timers, menus and their items and the tray icon
    // carry their designer names as object names (findChild).

    // Window behaviour.
    bool screenSnap() const { return ScreenSnap; }
    void SetStayOnTop(bool on);
    bool stayOnTop() const { return m_stayOnTop; }
    void SetOpacity(int value);
    int opacity() const { return m_opacity; }
    void Show();
    void Hide();

    // Face views.
    int label1Tag() const { return Label1Tag; }
    void ShowAboutView();
    void ShowCalendarView();
    FaceView view() const;

    // Readout.
    void RefreshDate();
    void Timer1Timer();
    void Timer2Timer();
    // Shows text in the time label at once.
    void showTime(const QString &text);

    // The window's shape in device pixels: every pixel of the face that is
    // not magenta.
    const QRegion &shape() const { return m_shape; }

    // Settings.
    const QByteArray &settingsPath() const { return m_settingsPath; }
    void LoadSettings();
    // The position as the server has it, then writeSettings with the interactive lock wait.
    void SaveSettings();
    // The six values as the window holds them now, without asking the display, in one save
    // that waits at most lockWait for another process's lock on the file.
    void writeSettings(std::chrono::milliseconds lockWait);

    // The end of the session (app/sessionend.h).
    bool closeBegun() const { return m_closing; }
    // Begins the close sequence unless it has begun: the tray icon goes, unless the display
    // has gone with it. The save is the caller's.
    void beginSessionEndClose(bool displayGone);
    // The six values as a save would write them now; askDisplay first learns the window's
    // place from the display, as a close does.
    std::array<int, 6> settingValues(bool askDisplay);

    // Face click handlers.
    void Image2Click();
    void Image3Click();
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Label1Click();
    void Label5Click();
    void Label6Click();
    void Label7Click();
    void Label8Click();

    // Menu handlers.
    void N9Click();
    void N10Click();
    void N8Click();
    void N14Click();
    void N2Click();
    void N3Click();
    void N7Click();
    void N4Click();
    void openPopupMenu(const QPoint &globalPos);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Face elements, bottom of the stacking order first.
    TImage *Image1 = nullptr;
    TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr;
    TImage *Image2 = nullptr, *Image4 = nullptr;
    TLabel *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
    TImage *Image3 = nullptr, *Image5 = nullptr, *Image6 = nullptr;
    int Label1Tag = 0;

    SecondTimer *Timer1 = nullptr;
    SecondTimer *Timer2 = nullptr;

    // Context menu.
    QMenu *PopupMenu = nullptr;
    QMenu *ransparency1 = nullptr;
    QAction *N9 = nullptr, *N10 = nullptr, *N1 = nullptr, *N8 = nullptr, *N14 = nullptr;
    // Tray icon and its menu.
    QSystemTrayIcon *TrayIcon = nullptr;
    QTimer *m_trayRegistration = nullptr; // see createTray
    QMenu *PopupM = nullptr;
    QAction *N2 = nullptr, *N3 = nullptr, *N7 = nullptr, *N4 = nullptr;

    bool ScreenSnap = false;

    void createFace();
    void prepareFace();
    void showCalendarTexts();
    void createTimers();
    void createPopupMenu();
    void createTray();
    void registerTray();
    void registerTrayOnExpose(QWindow *window, QEvent *event);
    void FormCreate();
    void createNativeWindow();
    void FormShow(bool alreadyMapped);
    void applyStayOnTop();
    std::optional<QPoint> syncPositionFromServer();
    void settlePlacement();
    void bringWithinReach();
    QPoint clientPosition() const;
    void placeAt(QPoint topLeft);
    LayerPlace layerPlace() const;
    void adoptLayerSurface();
    void moveLayerSurface();
    void remakeLayerSurface();
    void layerOutputRemoved();
    void commitLayerState();
    QPointF pointerOnDesktop(const QMouseEvent *event);
    int currentSetting(settings::Setting id) const;
    void FormPaint();
    void FormClose();
    void FormMouseDown(Qt::MouseButton button, QPointF globalPos);
    void FormMouseMove();
    void dragTo(QPointF globalPos);
    QPoint screenPixelTarget(QPointF globalPos) const;
    QPoint pointerPixel(QPointF globalPos) const;
    void placeAtScreenPixel(QPoint screenPixel);
    void keepFlushToEdges(QPoint real);
    void endDrag();
    bool handleFaceMouse(QWidget *element, QMouseEvent *event);
    void elementClicked(QWidget *element);
    bool startsMove(const QWidget *element) const;
    void resizeTo(QSize size);
    QImage composeFace(const QRect &area, qreal dpr) const;
    void paintFace(QPainter &painter, const QRect &area) const;
    void scheduleMaskUpdate();
    void updateMask();
    void WMTrayIcon(int reason);

    QByteArray m_settingsPath;
    QString m_shownSettingsPath;
    TimeSettings m_timeSettings;
    LocalClock m_clock;
    QDate m_dateShown; // the date the date labels show
    bool m_stayOnTop = true;
    int m_opacity = DesignOpacity;
    bool m_maskPending = false;
    bool m_facePrepared = false;
    QRegion m_shape; // in device pixels
    bool m_closing = false;
    zorelik::menus::TrayClicks m_trayClicks;
    // Where the window was last shown, until the window manager has placed it.
    std::optional<QPoint> m_placeToKeep;
    // Where the program last put the window (see clientPosition).
    QPoint m_ownPlace = DesignPosition;
    QTimer *m_placementTimer = nullptr;

    // Drag in progress.
    bool m_dragging = false;
    bool m_dragMoved = false;
    QPointF m_pressGlobal;
    QPointF m_lastPointer;                  // where the drag's pointer last was
    QString m_layerOutput;                  // the output a layer surface was made on, by name
    QPointF m_pressTravel;                  // the pointer's relative motion at the press (Wayland)
    bool m_dragByTravel = false;            // this drag follows relative motion
    QPoint m_appliedPlace = DesignPosition; // a layer surface's place as the compositor has it
    QPoint m_pressWindowPos;
    // On X11 a drag is worked out in screen pixels, where a panel's edge may
    // lie between two device-independent pixels; monitors and work areas
    // are then in screen pixels too.
    bool m_dragInScreenPixels = false;
    ScreenUnits m_dragUnits;
    QPoint m_pressPointerPixel;
    QPoint m_pressScreenPixel;
    QPoint m_lastScreenPixel;
    QList<QRect> m_dragMonitors;
    QList<QRect> m_dragWorkAreas;
    QWidget *m_pressedElement = nullptr;
};

extern TForm1 *Form1;
