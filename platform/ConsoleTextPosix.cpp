#include "ConsoleText.h"

namespace platform {

void useUtf8Console() {}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace platform
