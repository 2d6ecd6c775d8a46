#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Puts a file's data on the disk for good; what failed, when it did.
std::optional<std::string> syncFile(const std::filesystem::path& path);

} // namespace platform
