// The test suite's fault proxy as a program, for tests written in shell:
//   fault-proxy silent|frozen|forward
// prints its port on the first line and runs until its standard input closes.
#include "support/FaultProxy.h"

#include <cstdio>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    using Mode = testing_support::FaultProxy::Mode;
    const std::string_view mode = argc > 1 ? argv[1] : "forward";
    testing_support::FaultProxy proxy;
    proxy.setMode(mode == "silent" ? Mode::Silent : mode == "frozen" ? Mode::Frozen : Mode::Forward);
    std::cout << proxy.port() << std::endl;
    while (std::getchar() != EOF) {
    }
    return 0;
}
