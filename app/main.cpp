// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <thread>

#include "app/displaychoice.h"
#include "app/errorreporter.h"
#include "app/sessionend.h"
#include "settings/settingspath.h"
#include "widget/tform1.h"
#include "widget/waylandglobals.h"

namespace {

// Settings the program makes for itself through the environment, given
// back as the user had them once Qt has read them: the programs it starts
// (the mail program) must see the user's own.
class OwnEnvironment {
public:
    void set(const char *name, const QByteArray &value) {
        m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    void restore() {
        for (const Saved &saved : std::as_const(m_saved)) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
        m_saved.clear();
    }

private:
    struct Saved {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

// How the platforms were picked, for the message when no display opens.
struct PlatformPlan {
    bool chosenByUser = false;
    bool waylandWithoutPlugin = false; // a compositor answers, but qt6-wayland is missing
};

// Qt aborts with a core dump when no platform of its list starts; the widget
// hands it a list that ends in one that always does.
PlatformPlan planPlatforms(OwnEnvironment &environment) {
    PlatformPlan plan;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        plan.chosenByUser = true;
        return plan;
    }
    bool waylandUsable = waylandReachable();
    if (waylandUsable && !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                            QStringLiteral("/platforms/libqwayland-generic.so"))) {
        waylandUsable = false;
        plan.waylandWithoutPlugin = true;
    }
    environment.set("QT_QPA_PLATFORM",
                    platformsToTry(!qEnvironmentVariableIsEmpty("DISPLAY"), waylandUsable,
                                   waylandUsable && layerShellOffered()));
    return plan;
}

void reportNoDisplay(const PlatformPlan &plan) {
    if (plan.waylandWithoutPlugin) {
        std::fputs("zorelik: no X server answers, and Qt's Wayland platform plugin "
                   "(qt6-wayland) is not installed\n",
                   stderr);
        return;
    }
    std::fprintf(stderr,
                 "zorelik: cannot open a display: no X server at DISPLAY=\"%s\" and "
                 "no Wayland compositor at WAYLAND_DISPLAY=\"%s\"\n",
                 qgetenv("DISPLAY").constData(), qgetenv("WAYLAND_DISPLAY").constData());
}

// Qt's notes on each platform of the list that did not start; the one
// message the program gives when none does says it all.
QtMessageHandler chainedHandler = nullptr;

void withoutFallbackNotes(QtMsgType type, const QMessageLogContext &context,
                          const QString &message) {
    const QLatin1StringView category(context.category ? context.category : "");
    const bool fallbackNote =
        (category == QLatin1StringView("qt.qpa.xcb") &&
         message.startsWith(QLatin1StringView("could not connect to display"))) ||
        (category == QLatin1StringView("qt.qpa.plugin") &&
         message.startsWith(QLatin1StringView("Could not load the Qt platform plugin")));
    if (!fallbackNote)
        chainedHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[]) {
    OwnEnvironment environment;
    const PlatformPlan plan = planPlatforms(environment);

    // Shared-memory images make Qt wait for a completion event after each
    // repaint, which wakes both of its threads every second.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        environment.set("QT_XCB_NO_MITSHM", "1");
    // Qt's own event dispatcher polls its descriptors with less work per
    // wake-up than GLib's main loop, which nothing here needs.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        environment.set("QT_NO_GLIB", "1");

    // The command line is not read; Qt must not see it either, or it would
    // act on -geometry, -style and the like.
    static char fallbackName[] = "zorelik";
    char *qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    // Fontconfig reads its configuration and font caches in a thread of its
    // own while the application connects to the display, ready for the face's
    // fonts, which load as soon as the window has asked to be mapped.
    std::thread fontConfiguration([] { FcInit(); });
    if (!plan.chosenByUser)
        chainedHandler = qInstallMessageHandler(withoutFallbackNotes);
    QApplication app(qtArgc, qtArgv);
    fontConfiguration.join();
    if (!plan.chosenByUser) {
        qInstallMessageHandler(chainedHandler);
        if (QGuiApplication::platformName() == QLatin1StringView(NoDisplayPlatform)) {
            reportNoDisplay(plan);
            return 1;
        }
    }
    environment.restore();
    // The session bus, which the accessibility bridge and the tray icon talk
    // over, connects in a thread of its own while the face is built.
    std::thread sessionBus([] { QDBusConnection::sessionBus(); });
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ApplicationTitle);

    // The program's path as bytes: any folder name Linux allows, in any encoding.
    const QByteArray executable = settings::runningExecutablePath();
    const QByteArray settingsPath =
        executable.isEmpty() ? QByteArray() : settings::settingsPathFor(executable);
    TForm1 form(settingsPath, settings::shownSettingsPath(settingsPath, qtArgv[0]));
    sessionBus.join();
    const SessionEnd sessionEnd(form);
    form.show();
    return QApplication::exec();
}
