#include "kit/application.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/stop.h"

// The program's pictures live in a static library, whose resource initialiser the linker
// would drop unless something calls it.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace lumora::kit {

LumoraApplication::LumoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    initResources();
    setApplicationName(QString::fromUtf8(kAppTitle));
    // The desktop entry's name (velmor-lumora.desktop) and the icon it shows.
    setDesktopFileName(QStringLiteral("velmor-lumora"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmor-lumora.png")));
    // Before any database work: signals, the engine's own shutdown, an exit() in a library.
    stop::install();
}

bool LumoraApplication::notify(QObject* receiver, QEvent* event) {
    // The last resort for a handler that does not end at its own edge (kit/handler.h):
    // the exception has already passed through Qt's frames on its way here.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // A fault of the program: the handler is to be given its edge.
        qWarning(
            "Velmor Lumora: bir hata kendi işleyicisinde bitmeden uygulama nesnesine "
            "ulaştı (%s, olay %d)",
            receiver ? receiver->metaObject()->className() : "-", int(event->type()));
        showCurrentException();
    }
    // The handler has ended; the event goes no further.
    return true;
}

void LumoraApplication::showError(const QString& text) {
    dialogs::error(QString::fromUtf8(kAppTitle), errorText(text));
}

QString errorText(const QString& text) {
    if (!text.isEmpty() && text.back() > u'.') return text + u'.';
    return text;
}

bool installTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_tr"), dir)) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

}  // namespace lumora::kit
