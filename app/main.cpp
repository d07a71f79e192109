#include <QApplication>

#include "app/errorreporter.h"
#include "settings/settingspath.h"
#include "widget/tform1.h"

int main(int argc, char *argv[]) {
    // One design pixel is one screen pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // The command line is not read; Qt must not see it either, or it would
    // act on -geometry, -style and the like.
    static char fallbackName[] = "zorelik";
    char *qtArgv[] = {argc > 0 ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ApplicationTitle);

    TForm1 form(settings::settingsPathFor(QCoreApplication::applicationFilePath()));
    form.show();
    return QApplication::exec();
}
