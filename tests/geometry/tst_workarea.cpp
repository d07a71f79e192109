// SPDX-License-Identifier: MIT
#include "widget/workarea.h"

#include <QTest>

#include <array>

namespace {

// Checks how panel struts and the root window's published work area cut monitors down to usable
// rectangles, and which monitor a window belongs to. The two helpers turn raw property values into
// a Strut and unwrap the parser's optional, so they may only be given arrays of full length;
// tooFewValues() covers the short ones. workAreaFor() is tested on one monitor with struts,
// workAreasFor() on a list of monitors that may also have a published area, and monitorForWindow()
// on overlap and distance.
Strut partial(const std::array<quint32, 12> &values) {
    return *strutFromPartial(values);
}

// The four legacy values carry no start and end along the edge, so such a strut runs along the
// whole side of the root, whose size has to be passed in.
Strut legacy(const std::array<quint32, 4> &values, const QSize &root) {
    return *strutFromLegacy(values, root);
}

} // namespace

class TestWorkArea : public QObject {
    Q_OBJECT
private slots:
    void workArea_data();
    void workArea();
    void tooFewValues();
    void published_data();
    void published();
    void monitor_data();
    void monitor();
};

// The twelve partial values are the left, right, top and bottom widths, then a start and end pair
// for each side in the same order. Widths are measured from the root's edges, not the monitor's,
// and ends are inclusive, hence 1279 for a width of 1280.
void TestWorkArea::workArea_data() {
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QSize>("root");
    QTest::addColumn<QList<Strut>>("struts");
    QTest::addColumn<QRect>("expected");

    const QSize single(1280, 800);
    const QRect whole(0, 0, 1280, 800);
    QTest::newRow("no panels") << whole << single << QList<Strut>{} << whole;
    QTest::newRow("bottom panel, full width")
        << whole << single << QList{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1279})}
        << QRect(0, 0, 1280, 776);
    // The panel covers only columns 1152 to 1279, yet the whole bottom strip goes, because a work
    // area is a single rectangle.
    QTest::newRow("bottom panel, right end only")
        << whole << single << QList{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 1152, 1279})}
        << QRect(0, 0, 1280, 776);
    QTest::newRow("legacy bottom panel")
        << whole << single << QList{legacy({0, 0, 0, 24}, single)} << QRect(0, 0, 1280, 776);
    // 1280 - 50 - 40 = 1190 wide and 800 - 30 - 24 = 746 high.
    QTest::newRow("legacy all sides")
        << whole << single << QList{legacy({50, 40, 30, 24}, single)} << QRect(50, 30, 1190, 746);
    // The right dock spans only rows 100 to 300 but still takes 40 px off the full height.
    QTest::newRow("left and right docks")
        << whole << single
        << QList{partial({50, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}),
                 partial({0, 40, 0, 0, 0, 0, 100, 300, 0, 0, 0, 0})}
        << QRect(50, 0, 1190, 800);
    QTest::newRow("top and bottom panels")
        << whole << single
        << QList{partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0}),
                 partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1279})}
        << QRect(0, 30, 1280, 746);
    // Struts on one side do not add up: the deeper one gives 800 - 40 = 760, where a sum would
    // give 736.
    QTest::newRow("two bottom panels, taller wins")
        << whole << single
        << QList{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1279}),
                 partial({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 600})}
        << QRect(0, 0, 1280, 760);
    // A range without a width reserves nothing.
    QTest::newRow("zero strut") << whole << single
                                << QList{partial({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1279})} << whole;

    // Two monitors side by side; the panel sits at the bottom of the right one only.
    const QSize row(2560, 800);
    const QRect leftMonitor(0, 0, 1280, 800);
    const QRect rightMonitor(1280, 0, 1280, 800);
    // The range 1280 to 2559 is in root coordinates, which is what ties the strut to the right
    // monitor.
    const QList<Strut> trayerRight{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 1280, 2559})};
    QTest::newRow("row, panel monitor")
        << rightMonitor << row << trayerRight << QRect(1280, 0, 1280, 776);
    QTest::newRow("row, other monitor") << leftMonitor << row << trayerRight << leftMonitor;
    const QList<Strut> topLeft{partial({0, 0, 30, 0, 0, 0, 0, 0, 0, 1279, 0, 0})};
    QTest::newRow("row, top panel, panel monitor")
        << leftMonitor << row << topLeft << QRect(0, 30, 1280, 770);
    QTest::newRow("row, top panel, other monitor")
        << rightMonitor << row << topLeft << rightMonitor;
    // 48 px from the root's left edge ends long before the right monitor starts at 1280, so only
    // the left one is cut.
    const QList<Strut> legacyLeft{legacy({48, 0, 0, 0}, row)};
    QTest::newRow("row, legacy left, panel monitor")
        << leftMonitor << row << legacyLeft << QRect(48, 0, 1232, 800);
    QTest::newRow("row, legacy left, other monitor")
        << rightMonitor << row << legacyLeft << rightMonitor;
    // Measured from the root's right edge: 2560 - 30 = 2530, which leaves the right monitor 2530 -
    // 1280 = 1250 wide.
    const QList<Strut> legacyRight{legacy({0, 30, 0, 0}, row)};
    QTest::newRow("row, legacy right, panel monitor")
        << rightMonitor << row << legacyRight << QRect(1280, 0, 1250, 800);
    QTest::newRow("row, legacy right, other monitor")
        << leftMonitor << row << legacyRight << leftMonitor;

    // A shorter right monitor: its bottom panel's strut is measured from the root's bottom.
    const QSize uneven(2560, 1024);
    // The short monitor ends 1024 - 800 = 224 above the root's bottom, so a 24 px panel there
    // reserves 224 + 24 = 248. The tall monitor lies outside the column range and keeps its full
    // height.
    const QList<Strut> shortPanel{partial({0, 0, 0, 248, 0, 0, 0, 0, 0, 0, 1280, 2559})};
    QTest::newRow("uneven row, short monitor")
        << QRect(1280, 0, 1280, 800) << uneven << shortPanel << QRect(1280, 0, 1280, 776);
    QTest::newRow("uneven row, tall monitor")
        << QRect(0, 0, 1280, 1024) << uneven << shortPanel << QRect(0, 0, 1280, 1024);

    // Stacked monitors: a panel at the bottom of the upper one reserves all of the lower one.
    const QSize column(1280, 1600);
    const QRect upper(0, 0, 1280, 800);
    const QRect lower(0, 800, 1280, 800);
    // The strut starts at 1600 - 824 = 776. It takes 24 px from the upper monitor and would cover
    // all of the lower one, and a strut that leaves a monitor nothing is not applied to it.
    const QList<Strut> upperPanel{partial({0, 0, 0, 824, 0, 0, 0, 0, 0, 0, 0, 1279})};
    QTest::newRow("column, panel on upper")
        << upper << column << upperPanel << QRect(0, 0, 1280, 776);
    QTest::newRow("column, lower not swallowed") << lower << column << upperPanel << lower;
    // This strut starts at 1600 - 24 = 1576, below the upper monitor's end at 800.
    const QList<Strut> lowerPanel{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1279})};
    QTest::newRow("column, panel on lower")
        << lower << column << lowerPanel << QRect(0, 800, 1280, 776);
    QTest::newRow("column, upper untouched") << upper << column << lowerPanel << upper;
}

void TestWorkArea::workArea() {
    QFETCH(QRect, monitor);
    QFETCH(QSize, root);
    QFETCH(QList<Strut>, struts);
    QTEST(workAreaFor(monitor, root, struts), "expected");
}

void TestWorkArea::tooFewValues() {
    // The values do not matter here, only that there is one fewer than the parser needs.
    const std::array<quint32, 11> eleven{};
    QVERIFY(!strutFromPartial(eleven));
    const std::array<quint32, 3> three{};
    QVERIFY(!strutFromLegacy(three, QSize(1280, 800)));
}

// The root's one work area counts where no panel reserves a strut (GNOME
// Shell's top bar), and on a single monitor; with several monitors and
// struts it would cut a monitor by a panel on another.
void TestWorkArea::published_data() {
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QList<Strut>>("struts");
    QTest::addColumn<QRect>("published");
    QTest::addColumn<QList<QRect>>("expected");

    const QRect single(0, 0, 1280, 800);
    const QRect topBar(0, 32, 1280, 768);
    const QList<Strut> bottomPanel{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1279})};
    QTest::newRow("top bar, no struts")
        << QList{single} << QList<Strut>{} << topBar << QList{topBar};
    // Both sources apply on a single monitor: the top comes from the published area and the bottom
    // from the strut, so rows 32 to 776 remain, 744 in all.
    QTest::newRow("top bar and a bottom panel")
        << QList{single} << bottomPanel << topBar << QList{QRect(0, 32, 1280, 744)};
    // A null rectangle in this column stands for no published area; the body turns it into an
    // empty optional.
    QTest::newRow("nothing published")
        << QList{single} << bottomPanel << QRect() << QList{QRect(0, 0, 1280, 776)};
    // An area that misses the monitor would leave nothing of it, so it is ignored and the monitor
    // stays whole.
    QTest::newRow("published off the monitor")
        << QList{single} << QList<Strut>{} << QRect(3000, 0, 100, 100) << QList{single};

    const QList<QRect> row{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)};
    QTest::newRow("row, no struts: both cut")
        << row << QList<Strut>{} << QRect(0, 32, 2560, 768)
        << QList{QRect(0, 32, 1280, 768), QRect(1280, 32, 1280, 768)};
    const QList<Strut> trayerRight{partial({0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 1280, 2559})};
    // The published height of 776 would also shorten the left monitor, which has no panel. Only
    // the strut is used, and the left monitor keeps its 800.
    QTest::newRow("row, struts: the one area is left out")
        << row << trayerRight << QRect(0, 0, 2560, 776)
        << QList{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 776)};
}

void TestWorkArea::published() {
    QFETCH(QList<QRect>, monitors);
    QFETCH(QList<Strut>, struts);
    QFETCH(QRect, published);
    QRect root;
    // Uniting with a null rectangle yields the other one, so the root grows to the bounding box of
    // the monitors. Every row starts at (0, 0), which makes the box's size the root's size.
    for (const QRect &monitor : std::as_const(monitors))
        root |= monitor;
    const std::optional<QRect> area = published.isNull() ? std::nullopt : std::optional(published);
    QTEST(workAreasFor(monitors, root.size(), struts, area), "expected");
}

void TestWorkArea::monitor_data() {
    QTest::addColumn<QList<QRect>>("monitors");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("expected");

    const QList<QRect> row{QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)};
    // -1 is the answer for an empty list, so callers must test for it before indexing.
    QTest::newRow("no monitors") << QList<QRect>{} << QRect(0, 0, 115, 117) << -1;
    QTest::newRow("inside first") << row << QRect(100, 100, 115, 117) << 0;
    QTest::newRow("inside second") << row << QRect(2000, 100, 115, 117) << 1;
    // 80 of the 115 columns are on the first monitor and 35 on the second; in the next row it is
    // 30 against 85.
    QTest::newRow("spanning, more on first") << row << QRect(1200, 100, 115, 117) << 0;
    QTest::newRow("spanning, more on second") << row << QRect(1250, 100, 115, 117) << 1;
    QTest::newRow("off the right") << row << QRect(3000, 100, 115, 117) << 1;
    QTest::newRow("off the left") << row << QRect(-500, 100, 115, 117) << 0;
    QTest::newRow("below the second") << row << QRect(1500, 900, 115, 117) << 1;
    // The second monitor's last column is 2559, so the window overlaps nothing and the nearest
    // monitor is taken.
    QTest::newRow("touching the right edge") << row << QRect(2560, 0, 115, 117) << 1;

    // Share counts in pixels: a bigger piece of the window on the smaller monitor wins.
    const QList<QRect> uneven{QRect(0, 0, 1920, 1080), QRect(1920, 0, 800, 600)};
    // 20 columns lie on the large monitor and 95 on the small one. Measured as a fraction of each
    // monitor, the outcome could not differ here, but the winner is the one holding more of the
    // window.
    QTest::newRow("spanning uneven monitors") << uneven << QRect(1900, 100, 115, 117) << 1;

    // Window 150 across from the first monitor; 90 across and 100 down from the second,
    // which is nearer in a straight line (134) though not in steps or from the centres.
    const QList<QRect> apart{QRect(0, 0, 100, 100), QRect(350, 200, 100, 100)};
    // Squared distances are 150 x 150 = 22500 and 90 x 90 + 100 x 100 = 18100, so the second is
    // nearer, although 90 + 100 steps exceed 150.
    QTest::newRow("nearest diagonally") << apart << QRect(250, 0, 10, 100) << 1;
}

void TestWorkArea::monitor() {
    QFETCH(QList<QRect>, monitors);
    QFETCH(QRect, window);
    QTEST(monitorForWindow(monitors, window), "expected");
}

QTEST_GUILESS_MAIN(TestWorkArea)
#include "tst_workarea.moc"
