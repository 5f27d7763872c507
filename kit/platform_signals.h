#pragma once

#include <vector>

// The requests of the system to end the program that arrive as signals (SIGTERM when the
// session ends or the machine shuts down, SIGINT for Ctrl+C, SIGHUP when the terminal closes),
// where the platform has them. A handler can do next to nothing safely, so each one only writes
// the signal's number into a pipe; the user-interface thread watches the pipe's reading end and
// does the real work there.
namespace lumora::kit::platform {

// Sets the handlers up and returns the descriptor to watch for reading; -1 where the platform
// has no such signals. A signal the program was started with ignored (nohup, a background job)
// stays ignored. Called once.
int installStopSignals();

// Sets the program's handlers again, over any that a library has put in their place since
// (the database client sets its own at its first attachment), and puts an ignored signal back
// to ignored.
void retakeStopSignals();

// The signal numbers written into the pipe since the last call, in order; reads without
// waiting.
std::vector<int> takeStopSignals();

}  // namespace lumora::kit::platform
