#include "SettingsPaths.h"

#include "platform/ProgramFile.h"

namespace settings {

std::filesystem::path programFolder() {
    return platform::programFile().parent_path();
}

std::filesystem::path settingsFolder() {
    return programFolder() / "bin";
}

} // namespace settings
