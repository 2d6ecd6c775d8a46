#include "StopSignals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

// Windows has no SIGTERM for a program: a console program is told of Ctrl+C,
// Ctrl+Break and the closing of its console window on a thread the system
// starts for the purpose; a window program is asked to close by its window,
// which Qt turns into the end of the event loop by itself.
namespace platform {
namespace {

std::function<void(int)> stopAction; // set once, before the handler is installed
std::chrono::milliseconds stopGrace{0};
std::atomic<bool> stopping{false};
HANDLE secondEvent = nullptr;

// What Windows reports for a console program ended by Ctrl+C.
constexpr UINT endedByControlC = 0xC000013AU;

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (stopping.exchange(true)) {
        ::SetEvent(secondEvent);
        return TRUE;
    }
    if (stopAction)
        stopAction(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // Until the grace is over, only a second event ends the program early.
    // A closing console ends the process itself some seconds after this
    // handler returns, so the handler returns only when the program must end.
    if (stopGrace.count() > 0)
        ::WaitForSingleObject(secondEvent, static_cast<DWORD>(stopGrace.count()));
    ::TerminateProcess(::GetCurrentProcess(), endedByControlC);
    return TRUE;
}

} // namespace

void takeStopSignals(std::function<void(int signal)> stop, std::chrono::milliseconds grace) {
    stopAction = std::move(stop);
    stopGrace = grace;
    secondEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void endByStopSignal(int) {
    ::TerminateProcess(::GetCurrentProcess(), endedByControlC);
    ::ExitProcess(endedByControlC); // not reached; TerminateProcess is not declared noreturn
}

} // namespace platform
