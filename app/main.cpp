// The program entry: the login window, then the main window's message loop.
#include <QPointer>

#include "app/application.h"
#include "app/login.h"
#include "app/mainwindow.h"

int main(int argc, char** argv) {
    using namespace lumora::app;

    LumoraApplication app(argc, argv);
    installTranslations(app);

    {
        QPointer<TFrm_Giris> login = new TFrm_Giris;
        login->exec();
        delete login.data();
    }

    // A successful login has created the main window; otherwise the program ends at once.
    if (!mainWindow()) return 0;
    return app.exec();
}
