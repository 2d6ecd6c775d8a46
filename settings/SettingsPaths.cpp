#include "SettingsPaths.h"

namespace settings {

std::filesystem::path programFolder() {
    return programFile().parent_path();
}

std::filesystem::path settingsFolder() {
    return programFolder() / "bin";
}

} // namespace settings
