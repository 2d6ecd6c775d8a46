#include "ProgramFile.h"

namespace platform {

std::filesystem::path programFile() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

} // namespace platform
