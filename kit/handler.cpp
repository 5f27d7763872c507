/*
 * Ends command errors at their edge: runHandler runs a handler and shows what escapes it in the
 * error box, either at once or, with a context, from a zero-delay call on the application object.
 * The file-wide g_boxWaiting flag links the two forms: while a deferred box is pending, errors
 * from either are dropped.
 */
#include "kit/handler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>

#include "db/error.h"
#include "kit/application.h"

namespace lumora::kit {

namespace {

// An error box waits for the event loop (runHandler with a context): errors raised before it
// opens are not shown again.
bool g_boxWaiting = false;

}  // namespace

void runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        if (!g_boxWaiting) showCurrentException();
    }
}

void runHandler(QObject* context, const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        if (g_boxWaiting) return;
        g_boxWaiting = true;
        const std::exception_ptr error = std::current_exception();
        const QPointer<QObject> alive(context);
        // The call is owned by the application, not by `context`, so it still runs when the
        // context is gone; the flag is cleared first, so later errors are shown again.
        QTimer::singleShot(0, QCoreApplication::instance(), [error, alive] {
            g_boxWaiting = false;
            // Rethrown inside runHandler, so showCurrentException has an exception being handled.
            if (alive) runHandler([error] { std::rethrow_exception(error); });
        });
    }
}

void showCurrentException() {
    try {
        // Rethrows the exception being handled; outside a catch block this would call
        // std::terminate.
        throw;
    } catch (const db::DbError& e) {
        LumoraApplication::showError(e.displayText());
    } catch (const std::exception& e) {
        LumoraApplication::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        LumoraApplication::showError(QStringLiteral("Beklenmeyen bir hata oluştu"));
    }
}

}  // namespace lumora::kit
