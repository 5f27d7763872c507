#include "kit/handler.h"

#include <QString>
#include <exception>

#include "db/error.h"
#include "kit/application.h"

namespace lumora::kit {

void runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

void showCurrentException() {
    try {
        throw;
    } catch (const db::DbError& e) {
        LumoraApplication::showError(e.message());
    } catch (const std::exception& e) {
        LumoraApplication::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        LumoraApplication::showError(QStringLiteral("Beklenmeyen bir hata oluştu"));
    }
}

}  // namespace lumora::kit
