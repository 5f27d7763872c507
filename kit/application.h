#pragma once

#include <QApplication>
#include <QString>

namespace lumora::kit {

// The program's application object. An exception that escapes an event handler ends
// that handler and is shown in the error box titled with the application title; the
// window stays open and nothing is rolled back. Its construction sets up the program's
// orderly stop (kit/stop.h).
class LumoraApplication : public QApplication {
    Q_OBJECT
public:
    LumoraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the text of an error that ended a handler (error box, application title).
    static void showError(const QString& text);
};

// The text of the error box: a full stop is added when the last character comes after
// "." in character-code order; an empty text stays empty.
QString errorText(const QString& text);

// Loads Qt's own Turkish texts (standard buttons Evet, Hayır, Tamam, İptal) into the
// application. Returns false when the translation file cannot be loaded.
bool installTranslations(QApplication& app);

}  // namespace lumora::kit
