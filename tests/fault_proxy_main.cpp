// The test suite's fault proxy as a program, for tests written in shell:
//   fault-proxy forward|silent|frozen|login-hang|takes-one
// prints its port on the first line and runs until its standard input
// closes. A line on standard input changes it as the tests in C++ do: a
// mode's name (forward, silent, frozen, login-hang) sets that mode, "drop"
// resets every open link (a server restart). "takes-one" is no proxy: a port
// that completes one TCP handshake and then no more, as a hung server with
// a full accept queue does.
#include "support/FaultProxy.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Mode = testing_support::FaultProxy::Mode;

std::optional<Mode> modeNamed(std::string_view name) {
    if (name == "forward")
        return Mode::Forward;
    if (name == "silent")
        return Mode::Silent;
    if (name == "frozen")
        return Mode::Frozen;
    if (name == "login-hang")
        return Mode::FrozenAfterFirstAnswer;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "forward";
    std::unique_ptr<testing_support::DeafPort> takesOne;
    std::unique_ptr<testing_support::FaultProxy> proxy;
    if (mode == "takes-one") {
        takesOne = std::make_unique<testing_support::DeafPort>("127.0.0.1", 0, 1);
        std::cout << takesOne->port() << std::endl;
    } else {
        proxy = std::make_unique<testing_support::FaultProxy>();
        proxy->setMode(modeNamed(mode).value_or(Mode::Forward));
        std::cout << proxy->port() << std::endl;
    }
    for (std::string line; std::getline(std::cin, line);) {
        if (!proxy)
            continue;
        if (line == "drop")
            proxy->dropLinks();
        else if (const auto next = modeNamed(line))
            proxy->setMode(*next);
        else
            std::cerr << "fault-proxy: unknown command " << line << "\n";
    }
    return 0;
}
