#pragma once
#include <filesystem>

namespace settings {

// The running program's folder (platform/ProgramFile.h).
std::filesystem::path programFolder();

// "bin" beneath the program's folder, where both settings files live.
std::filesystem::path settingsFolder();

inline constexpr const char* configIniName = "config.ini";
inline constexpr const char* dbConnectionIniName = "dbConnection.ini";

} // namespace settings
