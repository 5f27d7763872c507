#pragma once

#include <functional>

namespace lumora::kit {

// Runs `work` on a worker thread while this thread keeps turning its event loop, so the windows
// repaint and the program answers during a long read; returns when the work has ended and
// raises here whatever the work raised. The work must touch nothing the windows use meanwhile,
// and input meanwhile is the caller's business: it disables what must not be used.
void runWhileAnswering(const std::function<void()>& work);

}  // namespace lumora::kit
