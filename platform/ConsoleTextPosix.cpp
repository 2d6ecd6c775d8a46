#include "ConsoleText.h"

namespace tools {

void useUtf8Console() {}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tools
