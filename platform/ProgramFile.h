#pragma once
#include <filesystem>

namespace platform {

// The running program file, from the process's own executable path (never
// the working folder); empty when the system does not tell it.
std::filesystem::path programFile();

} // namespace platform
