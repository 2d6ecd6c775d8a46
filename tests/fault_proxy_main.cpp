// The test suite's fault proxy as a program, for tests written in shell:
//   fault-proxy forward|silent|frozen|login-hang|takes-one
// prints its port on the first line and runs until its standard input closes.
// "takes-one" is no proxy: a port that completes one TCP handshake and then
// no more, as a hung server with a full accept queue does.
#include "support/FaultProxy.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

int main(int argc, char** argv) {
    using Mode = testing_support::FaultProxy::Mode;
    const std::string_view mode = argc > 1 ? argv[1] : "forward";
    std::unique_ptr<testing_support::DeafPort> takesOne;
    std::unique_ptr<testing_support::FaultProxy> proxy;
    if (mode == "takes-one") {
        takesOne = std::make_unique<testing_support::DeafPort>("127.0.0.1", 0, 1);
        std::cout << takesOne->port() << std::endl;
    } else {
        proxy = std::make_unique<testing_support::FaultProxy>();
        proxy->setMode(mode == "silent"       ? Mode::Silent
                       : mode == "frozen"     ? Mode::Frozen
                       : mode == "login-hang" ? Mode::FrozenAfterFirstAnswer
                                              : Mode::Forward);
        std::cout << proxy->port() << std::endl;
    }
    while (std::getchar() != EOF) {
    }
    return 0;
}
