// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <thread>

#include "app/displaychoice.h"
#include "app/errorreporter.h"
#include "settings/settingspath.h"
#include "widget/tform1.h"

namespace {

// Qt aborts with a core dump when it cannot open its platform; the widget
// picks one that answers, or says that none does.
bool choosePlatform() {
    switch (chooseDisplay(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), x11Reachable,
                          waylandReachable)) {
    case DisplayChoice::AsChosen:
        return true;
    case DisplayChoice::X11:
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    case DisplayChoice::Wayland:
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so"))) {
            std::fputs("zorelik: no X server answers, and Qt's Wayland platform plugin "
                       "(qt6-wayland) is not installed\n",
                       stderr);
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    case DisplayChoice::None:
        break;
    }
    std::fprintf(stderr,
                 "zorelik: cannot open a display: no X server at DISPLAY=\"%s\" and "
                 "no Wayland compositor at WAYLAND_DISPLAY=\"%s\"\n",
                 qgetenv("DISPLAY").constData(), qgetenv("WAYLAND_DISPLAY").constData());
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    // X11 first, also in a Wayland session: only there can the widget place
    // itself and stay on top.
    if (!choosePlatform())
        return 1;

    // Shared-memory images make Qt wait for a completion event after each
    // repaint, which wakes both of its threads every second.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    // One design pixel is one screen pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // The command line is not read; Qt must not see it either, or it would
    // act on -geometry, -style and the like.
    static char fallbackName[] = "zorelik";
    char *qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // Fontconfig reads its configuration and font caches in a thread of its
    // own while the application connects to the display, ready for the face's
    // fonts, which load as soon as the window has asked to be mapped.
    std::thread fontConfiguration([] { FcInit(); });
    QApplication app(qtArgc, qtArgv);
    // The session bus, which the accessibility bridge and the tray icon talk
    // over, connects in a thread of its own while the face is built.
    std::thread sessionBus([] { QDBusConnection::sessionBus(); });
    fontConfiguration.join();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ApplicationTitle);

    TForm1 form(settings::settingsPathFor(QCoreApplication::applicationFilePath()));
    sessionBus.join();
    form.show();
    return QApplication::exec();
}
