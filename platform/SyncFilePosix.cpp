#include "SyncFile.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

std::optional<std::string> syncFile(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return "Cannot open \"" + path.string() + "\" to sync it";
    const int failed = ::fsync(fileno(file));
    std::fclose(file);
    if (failed != 0)
        return "Cannot sync \"" + path.string() + "\"";
    return std::nullopt;
}

} // namespace platform
