#include "NewCopyFile.h"

#include "catalogue/client/DatabaseError.h"

#include <iberror.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace catalogue {
namespace {

// An open-file-description lock on the whole file: closing another
// descriptor of the file (the engine closes its own at every detach) does
// not let it go, as it would a process-wide fcntl() lock.
bool lockWhole(int fd, short type, int& error) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return true;
    error = errno;
    return false;
}

// A file system that keeps no locks (some network ones): a lock tells nothing.
bool noLocksHere(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

bool sameFile(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void cannotCreate(const std::filesystem::path& path, const std::string& why) {
    throw DatabaseError("Cannot create \"" + path.string() + "\" for the new copy: " + why,
                        isc_io_error);
}

} // namespace

std::uint64_t native::currentProcess() {
    return static_cast<std::uint64_t>(::getpid());
}

LeftNewCopy::Outcome native::removeIfAbandoned(const std::filesystem::path& file,
                                               std::uint64_t process, std::string& reason) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open it: ") + std::strerror(errno);
        return LeftNewCopy::Outcome::Unknown;
    }
    // A read lock needs only read access, and the maker's write lock keeps it out.
    int error = 0;
    bool abandoned = lockWhole(fd, F_RDLCK, error);
    if (!abandoned && noLocksHere(error)) {
        // Only the id to go by: a process of that id may be another program
        // that got it, so such a file waits until no process has the id.
        abandoned = process > static_cast<std::uint64_t>(INT_MAX) ||
                    (::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH);
    } else if (!abandoned && error != EAGAIN && error != EACCES) {
        reason = std::string("cannot lock it: ") + std::strerror(error);
        ::close(fd);
        return LeftNewCopy::Outcome::Unknown;
    }
    if (!abandoned) {
        ::close(fd);
        return LeftNewCopy::Outcome::Held;
    }
    // Still the file that was locked, not one made under the name since.
    if (!sameFile(fd, file)) {
        ::close(fd);
        reason = "it was replaced meanwhile";
        return LeftNewCopy::Outcome::Unknown;
    }
    const bool removed = ::unlink(file.c_str()) == 0;
    error = errno;
    ::close(fd);
    if (!removed) {
        reason = std::string("cannot remove it: ") + std::strerror(error);
        return LeftNewCopy::Outcome::Unknown;
    }
    return LeftNewCopy::Outcome::Removed;
}

NewCopyFile::NewCopyFile(const std::filesystem::path& copy)
    : copy_(copy), path_(newCopyPath(copy, native::currentProcess())) {
    // Each retry follows a file of this name that was not held: one a killed
    // run of the same id left (removed first), or this one's own, taken away
    // between its creation and its lock by a run clearing the folder.
    std::string why = "another run took it away each time";
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Created as the engine leaves its files; it sets the mode again.
        const int fd =
            ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
        if (fd < 0) {
            const int error = errno;
            if (error != EEXIST)
                cannotCreate(path_, std::strerror(error));
            const auto left = native::removeIfAbandoned(path_, native::currentProcess(), why);
            if (left == LeftNewCopy::Outcome::Held)
                cannotCreate(path_, "another running copy holds it");
            continue;
        }
        int error = 0;
        if ((lockWhole(fd, F_WRLCK, error) || noLocksHere(error)) && sameFile(fd, path_)) {
            held_ = fd;
            return;
        }
        ::close(fd);
    }
    cannotCreate(path_, why);
}

NewCopyFile::~NewCopyFile() {
    // Removed while still locked: no other run sees it unheld first.
    if (!inPlace_)
        ::unlink(path_.c_str());
    if (held_ >= 0)
        ::close(static_cast<int>(held_));
}

void NewCopyFile::putInPlace() {
    if (::rename(path_.c_str(), copy_.c_str()) != 0)
        throw DatabaseError("Cannot put \"" + path_.string() + "\" in place of \"" +
                                copy_.string() + "\": " + std::strerror(errno),
                            isc_io_error);
    inPlace_ = true;
    if (held_ >= 0)
        ::close(static_cast<int>(held_));
    held_ = -1;
    syncFolder(copy_.parent_path());
}

} // namespace catalogue
