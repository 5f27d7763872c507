/*
 * An application class that catches exceptions escaping event handlers and shows them in an error
 * dialog under the program title, along with error-text formatting and loading of Qt's Turkish
 * translations.
 */
#include "app/application.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

#include "app/dialogs.h"
#include "db/error.h"

namespace lumora::app {

LumoraApplication::LumoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kAppTitle));
}

// A database error shows its own message, a standard exception shows its what() text, and anything
// else shows a fixed text.
bool LumoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError& e) {
        showError(e.message());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Beklenmeyen bir hata oluştu"));
    }
    // The handler has ended; the event goes no further.
    return true;
}

void LumoraApplication::showError(const QString& text) {
    dialogs::error(QString::fromUtf8(kAppTitle), errorText(text));
}

QString errorText(const QString& text) {
    // Appends a period when the last character sorts above '.'. For example, "Bağlantı yok"
    // becomes "Bağlantı yok.", while a text ending in "." or "!" is left unchanged. An empty text
    // is returned as it is.
    if (!text.isEmpty() && text.back() > u'.') return text + u'.';
    return text;
}

bool installTranslations(QApplication& app) {
    // Parented to the application so it lives as long as the application; on a failed load it is
    // deleted and false is returned.
    auto* translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_tr"), dir)) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

}  // namespace lumora::app
