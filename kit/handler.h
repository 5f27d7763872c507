#pragma once

#include <concepts>
#include <functional>
#include <utility>

class QObject;

namespace lumora::kit {

// The edge of every command: whatever Qt calls to do work (a button's or a menu action's
// slot, a key or event override, a timer's or a deferred call's function, a selection that
// reads or writes rows) runs through runHandler, or is connected through handler(). An
// exception that escapes it ends the handler and is shown in the error box titled with the
// application title, as LumoraApplication::notify shows one that reaches it; the window stays
// open and nothing is rolled back. Qt's widget and GUI libraries are built without exception
// support: an exception that travels back through their frames skips their clean-up (their
// temporaries are never freed, their guards never reset), so a handler ends at its own edge,
// here. Only pure view plumbing that cannot fail (a model signal repainting a view) is
// connected without it.
void runHandler(const std::function<void()>& handler);

// The same for a handler that Qt calls from inside a view's own work (an item view committing
// an editor or moving its cursor, a combo box or a line edit reporting a choice or a key): the
// handler ends at its own edge as well, but its error box opens from the event loop once that
// work has returned, so that no box takes the focus in the middle of it. No box opens when
// `context` is destroyed first.
//
// One action, one box: while such a box waits for the event loop, an error of any handler
// (a line's write failed, then the move to the next line posts the same line again and fails
// as well) is the same failure told again and is not shown. Handlers run on the GUI thread.
void runHandler(QObject* context, const std::function<void()>& handler);

namespace detail {

template <class F>
class Handler {
public:
    Handler(QObject* context, F f) : context_(context), f_(std::move(f)) {}

    // Takes those of the signal's arguments that `f` takes (Qt tries the longest list first).
    template <class... Args>
    requires std::invocable<const F&, Args...>
    void operator()(Args&&... args) const {
        const auto call = [&] { std::invoke(f_, std::forward<Args>(args)...); };
        if (context_)
            runHandler(context_, call);
        else
            runHandler(call);
    }

private:
    QObject* context_;
    F f_;
};

}  // namespace detail

// A slot for connect(), QTimer::singleShot or QMetaObject::invokeMethod that runs `f` through
// runHandler. `f` may take the signal's arguments, or none.
template <class F>
auto handler(F f) {
    return detail::Handler<F>(nullptr, std::move(f));
}

// The same through runHandler(context, ...): the error box waits for the event loop.
template <class F>
auto handler(QObject* context, F f) {
    return detail::Handler<F>(context, std::move(f));
}

// Inside a catch block: shows the exception being handled in the error box (a database
// error's message, a standard exception's text, or "Beklenmeyen bir hata oluştu").
void showCurrentException();

}  // namespace lumora::kit
