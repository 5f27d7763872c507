#pragma once

#include <optional>

// The keyboard's Caps Lock, where the platform lets a program read and switch it.
namespace lumora::app::platform {

// Whether Caps Lock is on (switched on or held down); nullopt where the state cannot be read.
std::optional<bool> capsLockOn();
// Locks or unlocks Caps Lock; false where that is not possible.
bool setCapsLock(bool on);
// Switches Caps Lock on when it is off. The setting belongs to the whole system and stays
// after the program ends. Done on X11; skipped elsewhere (Wayland, offscreen).
void ensureCapsLockOn();

}  // namespace lumora::app::platform
