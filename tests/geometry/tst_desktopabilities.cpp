// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/desktopabilities.h"

// Checks what desktopAbilities() concludes about a desktop from a platform description and a
// window manager description. Each test is a pair: the _data function declares columns and rows,
// and Qt Test runs the body once per row, fetching the inputs by column name and comparing the
// result with the expected columns. The first pair covers every field across many desktops, while
// the second varies only whether layer-shell is offered. Rows share nothing but two constant lists
// of state names.
class TestDesktopAbilities : public QObject {
    Q_OBJECT
private slots:
    void abilities_data();
    void abilities();
    void layerShell_data();
    void layerShell();
};

namespace {

// Holds neither the "above" nor the "skip taskbar" state, so the row that uses it expects both
// asksAbove and asksSkipTaskbar to be false.
const QStringList Weston{"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                         "_NET_WM_STATE_MAXIMIZED_VERT"};
// Names both states the program may ask for. The mutter, KWin and sway rows reuse it, since only
// the presence of those names matters to them.
const QStringList Openbox{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                          "_NET_WM_STATE_SKIP_PAGER"};

} // namespace

// What each desktop the program meets gets from the decision: what the
// window code does with the window's shape, its place, a drag and the
// window manager's states follows from these.
void TestDesktopAbilities::abilities_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<QString>("windowManager");
    // The optional keeps two cases apart: no list at all, where the states are still asked for,
    // and a list that is present but empty, where they are not.
    QTest::addColumn<std::optional<QStringList>>("supported");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("byAlpha");
    QTest::addColumn<bool>("tellsPlace");
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<bool>("asksAbove");
    QTest::addColumn<bool>("asksSkipTaskbar");

    const std::optional<QStringList> none;
    const auto X = Placement::ByProgram;
    const auto seen = Placement::ByCompositor;
    const auto unseen = Placement::ByCompositorUnseen;
    // The list is wrapped in std::optional because a streamed value must have exactly the type its
    // column was declared with; a bare QStringList would be rejected at run time.
    QTest::newRow("openbox") << "xcb" << false << "Openbox" << std::optional(Openbox) << true
                             << false << true << X << true << true;
    QTest::newRow("i3") << "xcb" << false << "i3" << std::optional(Openbox) << true << false << true
                        << X << true << true;
    QTest::newRow("no window manager")
        << "xcb" << false << "" << none << true << false << true << X << true << true;
    // The list exists but is empty, so both requests are dropped, unlike the row above, where
    // there is no list and both stay on.
    QTest::newRow("lists nothing of its states")
        << "xcb" << false << "twm" << std::optional(QStringList{}) << true << false << true << X
        << false << false;
    QTest::newRow("mutter") << "xcb" << true << "GNOME Shell" << std::optional(Openbox) << true
                            << true << true << X << true << true;
    QTest::newRow("bare mutter") << "xcb" << true << "Mutter" << std::optional(Openbox) << true
                                 << true << true << X << true << true;
    QTest::newRow("kwin") << "xcb" << true << "KWin" << std::optional(Openbox) << true << true
                          << true << X << true << true;
    // The platform and list equal those of the KWin row; only the window manager's name moves the
    // placement from the program to the compositor.
    QTest::newRow("sway") << "xcb" << true << "wlroots wm" << std::optional(Openbox) << true << true
                          << true << seen << true << true;
    // An XWayland session whose window manager gives no name is treated like sway, not like mutter
    // or KWin.
    QTest::newRow("unknown compositor")
        << "xcb" << true << "" << none << true << true << true << seen << true << true;
    QTest::newRow("weston") << "xcb" << true << "Weston WM" << std::optional(Weston) << true << true
                            << true << seen << false << false;
    // The only platform kind here that cannot tell the window's place. The states are still asked
    // for, because no list rules them out.
    QTest::newRow("native Wayland")
        << "wayland" << false << "" << none << false << true << false << unseen << true << true;
    QTest::newRow("native Wayland, EGL")
        << "wayland-egl" << false << "" << none << false << true << false << unseen << true << true;
    // Neither X11 nor compositing by alpha, yet the place is known and the program chooses it.
    QTest::newRow("offscreen tests")
        << "offscreen" << false << "" << none << false << false << true << X << true << true;
}

void TestDesktopAbilities::abilities() {
    QFETCH(QString, platform);
    QFETCH(bool, xwayland);
    QFETCH(QString, windowManager);
    QFETCH(std::optional<QStringList>, supported);
    // The platform braces leave out the third value, whether layer-shell is offered; the Wayland
    // rows therefore expect the same placement as when it is not offered.
    const DesktopAbilities got = desktopAbilities({platform, xwayland}, {windowManager, supported});
    // QTEST fetches the expected value itself by column name, which is why only the inputs are
    // fetched above.
    QTEST(got.platform.x11, "x11");
    QTEST(got.platform.compositesByAlpha, "byAlpha");
    QTEST(got.platform.tellsPlace, "tellsPlace");
    QTEST(got.placement, "placement");
    QTEST(got.asksAbove, "asksAbove");
    QTEST(got.asksSkipTaskbar, "asksSkipTaskbar");
}

// Only native Wayland makes a layer surface of the window; XWayland under a
// compositor that offers layer-shell stays an X window.
void TestDesktopAbilities::layerShell_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<bool>("programPlaces");
    QTest::addColumn<bool>("positionKnown");

    QTest::newRow("native, offered")
        << "wayland" << false << true << Placement::ByLayerShell << true << true;
    QTest::newRow("native, not offered")
        << "wayland" << false << false << Placement::ByCompositorUnseen << false << false;
    // The program does not choose the place here but can still learn it, so programPlaces and
    // positionKnown have to be separate answers.
    QTest::newRow("XWayland, offered")
        << "xcb" << true << true << Placement::ByCompositor << false << true;
    // The offer is true here as well, and still changes nothing on plain X11.
    QTest::newRow("X11") << "xcb" << false << true << Placement::ByProgram << true << true;
}

void TestDesktopAbilities::layerShell() {
    QFETCH(QString, platform);
    QFETCH(bool, xwayland);
    QFETCH(bool, offered);
    // The window manager is the same in every row and its list of states is absent, so differences
    // between rows come from the platform values alone.
    const DesktopAbilities got =
        desktopAbilities({platform, xwayland, offered}, {QStringLiteral("wlroots wm"), {}});
    QTEST(got.placement, "placement");
    // Ties the flag to the placement in both directions: it must be set exactly when the placement
    // is ByLayerShell. The placement was already compared with its column.
    QCOMPARE(got.platform.layerShell, got.placement == Placement::ByLayerShell);
    QTEST(got.programPlaces(), "programPlaces");
    QTEST(got.positionKnown(), "positionKnown");
}

// Creates no application object, so the code under test must work without one. The moc file is
// included after it because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestDesktopAbilities)
#include "tst_desktopabilities.moc"
