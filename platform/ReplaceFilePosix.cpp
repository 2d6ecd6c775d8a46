#include "ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::string> replaceFileWhole(const std::filesystem::path& file,
                                            const std::string& text) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    const auto fail = [&](const std::string& step) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::optional<std::string>(step + ": " + std::strerror(error));
    };
    // No following a link someone else put in the folder.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("create " + temporary.string());
    // Readable by the collector whatever the kiosk's umask.
    ::fchmod(fd, 0644);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return fail("write");
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        return fail("rename to " + file.string());
    return std::nullopt;
}

} // namespace platform
