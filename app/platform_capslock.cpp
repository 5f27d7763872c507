/*
 * Reads and sets the keyboard's Caps Lock modifier through the X keyboard extension, using the
 * display of the running Qt application, when built with X11 and xcb support. In any other build
 * reading yields nullopt, setting yields false, and ensureCapsLockOn therefore does nothing.
 */
#include "app/platform_capslock.h"

#include <QGuiApplication>

#if defined(LUMORA_HAVE_X11) && QT_CONFIG(xcb)
#define LUMORA_CAPSLOCK_X11 1
// X11 headers last: their macros (None, Bool, Status, ...) clash with names elsewhere.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace lumora::app::platform {

#ifdef LUMORA_CAPSLOCK_X11

namespace {

// nullptr when no application exists or it is not running on X11.
Display* x11Display() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace

std::optional<bool> capsLockOn() {
    Display* display = x11Display();
    if (!display) return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    // Effective modifiers: locked (switched on) as well as held down.
    return (state.mods & LockMask) != 0;
}

bool setCapsLock(bool on) {
    Display* display = x11Display();
    if (!display) return false;
    // Only the LockMask bit is changed; XSync waits until the server has handled the request, so
    // the change holds when this returns true.
    if (!XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0)) return false;
    XSync(display, False);
    return true;
}

#else

std::optional<bool> capsLockOn() {
    return std::nullopt;
}

bool setCapsLock(bool) {
    return false;
}

#endif

void ensureCapsLockOn() {
    const std::optional<bool> on = capsLockOn();
    // Acts only when the state is known to be off; an unreadable state leaves Caps Lock alone.
    if (on.has_value() && !*on) setCapsLock(true);
}

}  // namespace lumora::app::platform
