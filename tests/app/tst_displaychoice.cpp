// SPDX-License-Identifier: MIT
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/displaychoice.h"

// Checks which Qt platform plugins are tried, and in what order, and whether a Wayland compositor
// counts as reachable. The first test is a plain table of three flags against the expected list.
// The second puts a real listening socket in a temporary folder, sets the environment variables to
// match the row and compares the answer of waylandReachable. It changes the environment of the
// whole process, so each row sets or clears every variable it depends on.
class TestDisplayChoice : public QObject {
    Q_OBJECT
private slots:
    void platforms_data();
    void platforms();
    void waylandSocket_data();
    void waylandSocket();
};

void TestDisplayChoice::platforms_data() {
    QTest::addColumn<bool>("x11Named");
    QTest::addColumn<bool>("waylandUsable");
    QTest::addColumn<bool>("layerShell");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("X11 session") << true << false << false << QByteArray("xcb;offscreen");
    QTest::newRow("XWayland first") << true << true << false << QByteArray("xcb;wayland;offscreen");
    // Same as the row above except for layer-shell, which alone moves wayland ahead of xcb.
    QTest::newRow("layer-shell first")
        << true << true << true << QByteArray("wayland;xcb;offscreen");
    QTest::newRow("Wayland only") << false << true << false << QByteArray("wayland;offscreen");
    QTest::newRow("layer-shell, no X") << false << true << true << QByteArray("wayland;offscreen");
    QTest::newRow("nothing to try") << false << false << false << QByteArray("offscreen");
}

void TestDisplayChoice::platforms() {
    QFETCH(bool, x11Named);
    QFETCH(bool, waylandUsable);
    QFETCH(bool, layerShell);
    QFETCH(QByteArray, expected);
    QCOMPARE(platformsToTry(x11Named, waylandUsable, layerShell), expected);
}

namespace {

// A listening Unix socket, as a compositor's.
int listenAt(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed because only the path's bytes are copied in below, without a terminator.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void TestDisplayChoice::waylandSocket_data() {
    QTest::addColumn<QString>("display"); // %1: the runtime folder
    QTest::addColumn<bool>("runtimeDirSet");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("name in runtime folder") << "wl-test" << true << true;
    // An empty display makes the test unset WAYLAND_DISPLAY and listen at "wayland-0".
    QTest::newRow("default name") << "" << true << true;
    // The full path must be enough by itself, so the runtime folder stays unset.
    QTest::newRow("absolute path") << "%1/wl-test" << false << true;
    // The listener is still at "wl-test"; only the name asked for differs.
    QTest::newRow("no such socket") << "wl-other" << true << false;
    QTest::newRow("no runtime folder") << "wl-test" << false << false;
}

void TestDisplayChoice::waylandSocket() {
    QFETCH(QString, display);
    QFETCH(bool, runtimeDirSet);
    QFETCH(bool, reachable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socketName =
        display.isEmpty() ? QStringLiteral("wayland-0") : QStringLiteral("wl-test");
    const int listener = listenAt(dir.filePath(socketName));
    QVERIFY(listener >= 0);
    // Wayland clients take an inherited connection from this variable ahead of any display name,
    // so a value left from the session running the tests could decide the result.
    qunsetenv("WAYLAND_SOCKET");
    if (display.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", display.arg(dir.path()).toLocal8Bit());
    if (runtimeDirSet)
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    else
        qunsetenv("XDG_RUNTIME_DIR");
    // The listener must stay open until this check is done. Nothing calls accept, since a
    // connection to a listening Unix socket completes in its backlog.
    QCOMPARE(waylandReachable(), reachable);
    ::close(listener);
}

QTEST_APPLESS_MAIN(TestDisplayChoice)
#include "tst_displaychoice.moc"
