#pragma once

#include <functional>
#include <utility>

namespace lumora::kit {

// Runs a handler that Qt calls (a slot, an event override). An exception that escapes it
// ends the handler and is shown in the error box titled with the application title, as
// LumoraApplication::notify shows one that reaches it; the window stays open and nothing is
// rolled back. Qt's widget and GUI libraries are built without exception support: an
// exception that travels back through their frames skips their clean-up (their temporaries
// are never freed, their guards never reset), so a handler ends at its own edge, here.
void runHandler(const std::function<void()>& handler);

// A slot for connect() that runs `f` (which takes no arguments) through runHandler.
template <class F>
auto handler(F f) {
    return [f = std::move(f)] { runHandler(f); };
}

// Inside a catch block: shows the exception being handled in the error box (a database
// error's message, a standard exception's text, or "Beklenmeyen bir hata oluştu").
void showCurrentException();

}  // namespace lumora::kit
