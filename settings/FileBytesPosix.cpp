#include "FileBytes.h"

#include "SettingsError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
    throw SettingsError("Cannot " + std::string(what) + " file \"" + path.string() + "\". " +
                        std::strerror(error));
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

FileBytes readSettingsFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps a FIFO planted at the path from hanging the open.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {FileState::Missing, {}};
        fail(path, "open", errno);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        fail(path, "read", errno);
    if (!S_ISREG(info.st_mode))
        fail(path, "read", S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > maxSettingsFileBytes)
        return {FileState::TooLarge, {}};

    FileBytes result{FileState::Read, {}};
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(path, "read", errno);
        }
        if (count == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(count));
        if (result.bytes.size() > maxSettingsFileBytes)
            return {FileState::TooLarge, {}};
    }
    return result;
}

} // namespace settings

namespace settings {

bool FileIdentity::unchanged(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        last_.reset();
        return false;
    }
    const auto ns = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    const Seen now{static_cast<unsigned long long>(info.st_dev),
                   static_cast<unsigned long long>(info.st_ino),
                   static_cast<unsigned long long>(info.st_mode),
                   static_cast<unsigned long long>(info.st_size),
                   ns(info.st_mtim),
                   ns(info.st_ctim)};
    return sameAsLast(now);
}

} // namespace settings
