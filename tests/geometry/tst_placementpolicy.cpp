// SPDX-License-Identifier: MIT
#include <QTest>

#include "widget/placementpolicy.h"

// Checks which Placement placementPolicy() returns for a platform name, an XWayland flag and a
// window manager name. The data function holds one row per desktop, and the body passes the three
// inputs on and compares the answer with the fourth column.
class TestPlacementPolicy : public QObject {
    Q_OBJECT
private slots:
    void policy_data();
    void policy();
};

void TestPlacementPolicy::policy_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("xwayland");
    QTest::addColumn<QString>("windowManager");
    QTest::addColumn<Placement>("expected");

    QTest::newRow("openbox") << "xcb" << false << "Openbox" << Placement::ByProgram;
    QTest::newRow("i3") << "xcb" << false << "i3" << Placement::ByProgram;
    QTest::newRow("no window manager") << "xcb" << false << "" << Placement::ByProgram;
    // From here to the Weston row the platform and flag stay the same, so the name alone decides
    // between all three expected placements.
    QTest::newRow("mutter") << "xcb" << true << "GNOME Shell" << Placement::ByProgram;
    QTest::newRow("bare mutter") << "xcb" << true << "Mutter" << Placement::ByProgram;
    QTest::newRow("kwin") << "xcb" << true << "KWin" << Placement::ByProgram;
    QTest::newRow("sway") << "xcb" << true << "wlroots wm" << Placement::ByCompositor;
    // An empty name under XWayland leaves the place to the compositor, while the same empty name
    // on plain X11 leaves it to the program.
    QTest::newRow("unknown compositor") << "xcb" << true << "" << Placement::ByCompositor;
    QTest::newRow("weston") << "xcb" << true << "Weston WM" << Placement::ByCompositorUnseen;
    QTest::newRow("native Wayland") << "wayland" << false << "" << Placement::ByCompositorUnseen;
    // The EGL variant has its own platform name, so an exact match on "wayland" would miss it.
    QTest::newRow("native Wayland, EGL")
        << "wayland-egl" << false << "" << Placement::ByCompositorUnseen;
    QTest::newRow("offscreen tests") << "offscreen" << false << "" << Placement::ByProgram;
}

void TestPlacementPolicy::policy() {
    QFETCH(QString, platform);
    QFETCH(bool, xwayland);
    QFETCH(QString, windowManager);
    QFETCH(Placement, expected);
    QCOMPARE(placementPolicy(platform, xwayland, windowManager), expected);
}

QTEST_APPLESS_MAIN(TestPlacementPolicy)
#include "tst_placementpolicy.moc"
