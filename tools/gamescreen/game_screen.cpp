#include "game_screen.h"

#include <QByteArray>
#include <QGuiApplication>

namespace gamescreen {

void ensure_gui_app() {
    if (QGuiApplication::instance()) return;
    // Set for this application only: programs that a test starts must still reach the X display.
    const bool had = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", GAMESCREEN_QPA);
    static int argc = 1;
    static char name[] = "gamescreen";
    static char* argv[] = {name, nullptr};
    // Never destroyed: torn down among the static destructors it outlives
    // plugins it needs (a crash at exit on Windows).
    new QGuiApplication(argc, argv);
    if (had)
        qputenv("QT_QPA_PLATFORM", before);
    else
        qunsetenv("QT_QPA_PLATFORM");
    game_font_installed();
}

}  // namespace gamescreen
