#pragma once

// The program's orderly stop when the system asks it to end: SIGTERM, SIGINT or SIGHUP (the
// session ends, the machine shuts down, Ctrl+C, the terminal closes), an exit() called inside
// a library (Qt's X11 connection when the display goes away with the session), and the
// database engine shutting itself down. The stop works like "İptal" on everything: a record
// being made in the entry form and every other edit not saved are rolled back, never
// committed; the connections close; then the process ends, with no message box on the way.
//
// Why the program's own handling wins over the database client's: the client library sets its
// own handlers of SIGINT and SIGTERM at its first attachment, over the program's, and on a
// signal shuts the engine down and leaves the program running on dead connections. So the
// program takes the signals back right after that first attachment, refuses the engine's
// shutdown on a signal should its handler still be reached, and treats any other shutdown of
// the engine as a request to stop.
namespace lumora::kit::stop {

// Sets the stop up for this process; the application object calls it once it exists.
void install();

// Whether a stop has begun. From then on no message box or file dialog is shown: each answers
// as if closed at once (the negative answer, or no file).
bool requested();

// The process's exit status for the stop: 128 + the signal's number for a signal, 1 when the
// engine shut down on its own; 0 before a stop.
int exitCode();

// Begins the stop (on the user-interface thread): the database work first (everything not saved
// rolled back, the connections closed), then every running event loop is told to end, the
// modal windows' and message boxes' among them, and one started afterwards ends at once. Should
// the process not have ended a few seconds after the database work (a loop of its own that
// never returns), it is ended then; it is ended as well when the database work itself does not
// finish in time (a server that does not answer): nothing is committed either way. A second
// call does nothing.
void begin(int exitCode);

}  // namespace lumora::kit::stop
