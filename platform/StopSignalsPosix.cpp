#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

// As if the signal had never been caught: the parent sees the program
// killed by it (a shell reports 128 + the signal's number).
void endByStopSignal(int signal) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void takeStopSignals(std::function<void(int signal)> stop, std::chrono::milliseconds grace) {
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, stop = std::move(stop), grace] {
        int signal = 0;
        while (::sigwait(&set, &signal) != 0) {
        }
        if (stop)
            stop(signal);
        // Until the grace is over, only a second signal ends the program
        // early; an interrupted wait goes on waiting.
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (auto left = grace; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(
                 deadline - std::chrono::steady_clock::now())) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec wait{static_cast<std::time_t>(seconds.count()),
                                static_cast<long>((left - seconds).count() * 1000000)};
            if (::sigtimedwait(&set, nullptr, &wait) > 0 || errno == EAGAIN)
                break;
        }
        endByStopSignal(signal);
    }).detach();
}

} // namespace platform
