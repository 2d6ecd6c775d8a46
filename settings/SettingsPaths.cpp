#include "SettingsPaths.h"

namespace settings {

std::filesystem::path settingsFolder() {
    return programFolder() / "bin";
}

} // namespace settings
