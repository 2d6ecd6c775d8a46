#pragma once
#include <filesystem>

namespace settings {

// The running program file, from the process's own executable path (never
// the working folder); empty when the system does not tell it.
std::filesystem::path programFile();
std::filesystem::path programFolder();

// "bin" beneath the program's folder, where both settings files live.
std::filesystem::path settingsFolder();

inline constexpr const char* configIniName = "config.ini";
inline constexpr const char* dbConnectionIniName = "dbConnection.ini";

} // namespace settings
