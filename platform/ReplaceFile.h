#pragma once
// Replaces a file's whole text so that a reader sees the old text or the new,
// never half of one: a temporary file beside it (the name with ".tmp"
// added), then a rename over it. The file is readable by every user.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Empty when done; else the failed step and the system's reason
// ("rename to /x/metrics.prom: Permission denied"), the temporary file removed.
std::optional<std::string> replaceFileWhole(const std::filesystem::path& file,
                                            const std::string& text);

} // namespace platform
