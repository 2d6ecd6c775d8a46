#pragma once
// The file a new local copy is made in, beside the copy so that putting it
// in place is one rename: "<copy>.new-<process id>". A run that is killed
// leaves it behind; the next run removes each one no running copy holds.
// Linux: the maker holds an open-file-description lock on the file for as
// long as it lives; the lock dies with the process, whatever reuses its id,
// and the database engine's own flock() on the file does not touch it.
// Windows: the engine opens the file without sharing, so nothing else may
// hold it meanwhile; a file counts as held while the process its name gives
// runs and was started before the file was made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace catalogue {

std::filesystem::path newCopyPath(const std::filesystem::path& copy, std::uint64_t process);
// The process id in a new copy's name for `copy`; none for any other name.
std::optional<std::uint64_t> newCopyProcess(const std::filesystem::path& copy,
                                            const std::filesystem::path& file);

class NewCopyFile {
public:
    // Creates the file empty, for the engine to create the database over,
    // and holds it. A file of this process's name that no one holds (a
    // killed run's whose id this one got) is removed first. Throws
    // DatabaseError.
    explicit NewCopyFile(const std::filesystem::path& copy);
    NewCopyFile(const NewCopyFile&) = delete;
    NewCopyFile& operator=(const NewCopyFile&) = delete;
    ~NewCopyFile(); // removes the file unless it was put in place

    const std::filesystem::path& path() const noexcept { return path_; }
    // Renames the file over the copy, atomically, and makes the rename
    // durable. Throws DatabaseError; the file stays for the destructor.
    void putInPlace();

private:
    std::filesystem::path copy_;
    std::filesystem::path path_;
    std::intptr_t held_ = -1; // Linux: the locked descriptor; unused on Windows
    bool inPlace_ = false;
};

struct LeftNewCopy {
    enum class Outcome { Removed, Held, Unknown };
    std::filesystem::path path;
    std::uintmax_t bytes = 0;
    Outcome outcome = Outcome::Unknown;
    std::string reason; // for Unknown: why it could not be told or removed
};

// Removes the new copies beside `copy` that no running process holds, and
// says what it found. Never throws: a folder that cannot be read finds none.
std::vector<LeftNewCopy> removeAbandonedNewCopies(const std::filesystem::path& copy);

namespace native {
std::uint64_t currentProcess();
// Removes one new copy of `process`'s name if no one holds it.
LeftNewCopy::Outcome removeIfAbandoned(const std::filesystem::path& file, std::uint64_t process,
                                       std::string& reason);
} // namespace native

} // namespace catalogue
