#include "settings/SettingsPaths.h"

namespace settings {

std::filesystem::path programFile() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

} // namespace settings
