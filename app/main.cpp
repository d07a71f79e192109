#include <QApplication>
#include <fontconfig/fontconfig.h>
#include <thread>

#include "app/errorreporter.h"
#include "settings/settingspath.h"
#include "widget/tform1.h"

int main(int argc, char *argv[]) {
    // In a Wayland session the widget could neither place itself nor stay on
    // top; XWayland lets it, unless the user chose a platform.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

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
    // own while the application connects to the display: the face needs
    // fonts before the window can be shown.
    std::thread fontConfiguration([] { FcInit(); });
    QApplication app(qtArgc, qtArgv);
    fontConfiguration.join();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ApplicationTitle);

    TForm1 form(settings::settingsPathFor(QCoreApplication::applicationFilePath()));
    form.show();
    return QApplication::exec();
}
