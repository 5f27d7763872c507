// The program entry: the login window, then the main window's message loop.
#include <QPointer>

#include "app/login.h"
#include "app/mainwindow.h"
#include "kit/application.h"
#include "kit/stop.h"

int main(int argc, char** argv) {
    using namespace lumora::app;
    namespace kit = lumora::kit;

    kit::LumoraApplication app(argc, argv);
    kit::installTranslations(app);

    {
        QPointer<TFrm_Giris> login = new TFrm_Giris;
        login->exec();
        delete login.data();
    }

    // Stopped while the login window was up: its database work is done, no main loop follows.
    if (kit::stop::requested()) return kit::stop::exitCode();
    // A successful login has created the main window; otherwise the program ends at once.
    if (!mainWindow()) return 0;
    return app.exec();
}
