#pragma once
// Once the client library has been used, it installs SIGTERM and SIGINT
// handlers of its own: they shut its connections down and leave the program
// running, and while a call is blocked on the network nothing ends it at
// all. So the program takes these signals itself, on a thread of its own,
// and SIGHUP (a closed terminal) with them. On Windows Ctrl+C stands for
// SIGINT, and Ctrl+Break and the closing of the console window for SIGTERM.
#include <chrono>
#include <functional>

namespace platform {

// Call first in main, before any thread exists: the signals are blocked in
// every thread created afterwards and waited for by the stop thread. On the
// first stop signal, `stop` runs on that thread; when the program has not
// ended `grace` later (a call still blocked), or at a second signal, it ends
// by the signal's default action. A zero grace ends it at once.
void takeStopSignals(std::function<void(int signal)> stop, std::chrono::milliseconds grace);

// Ends the program as the grace's end would, for a program that has wound
// down before it: its parent sees it killed by `signal`.
[[noreturn]] void endByStopSignal(int signal);

} // namespace platform
