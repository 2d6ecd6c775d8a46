/*
 * Names new copy files after the process that makes them, reads the process id back from such a
 * name, and clears out leftovers. The cleanup walks the copy's folder, picks files by that name
 * and leaves the decision to remove each one to the platform's native::removeIfAbandoned.
 */
#include "NewCopyFile.h"

#include <charconv>
#include <system_error>

namespace catalogue {
namespace {

std::string newCopyPrefix(const std::filesystem::path& copy) {
    return copy.filename().string() + ".new-";
}

} // namespace

std::filesystem::path newCopyPath(const std::filesystem::path& copy, std::uint64_t process) {
    return copy.parent_path() / (newCopyPrefix(copy) + std::to_string(process));
}

// For a copy "a.fdb", "a.fdb.new-417" gives 417, while "a.fdb.new-", "a.fdb.new-0417" and
// "a.fdb.new-41x" give none. A number too large for 64 bits gives none as well.
std::optional<std::uint64_t> newCopyProcess(const std::filesystem::path& copy,
                                            const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::string prefix = newCopyPrefix(copy);
    if (!name.starts_with(prefix) || name.size() == prefix.size())
        return std::nullopt;
    const char* const first = name.data() + prefix.size();
    const char* const last = name.data() + name.size();
    std::uint64_t process = 0;
    // Digits only, as this program writes them: from_chars takes no sign,
    // the whole rest must be the number, and no id starts with 0.
    const auto [end, error] = std::from_chars(first, last, process);
    if (error != std::errc() || end != last || *first == '0')
        return std::nullopt;
    return process;
}

std::vector<LeftNewCopy> removeAbandonedNewCopies(const std::filesystem::path& copy) {
    std::vector<LeftNewCopy> found;
    // A bare file name has an empty parent, which cannot be iterated, so the current folder stands
    // for it.
    const std::filesystem::path folder =
        copy.parent_path().empty() ? std::filesystem::path(".") : copy.parent_path();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto process = newCopyProcess(copy, entry->path());
        std::error_code ignored;
        // Not through a link: what it points at is no copy of this program's.
        if (!process || !entry->is_regular_file(ignored) || entry->is_symlink(ignored))
            continue;
        LeftNewCopy left;
        left.path = entry->path();
        // Read before the removal, after which there is no file to measure.
        const std::uintmax_t bytes = entry->file_size(ignored);
        left.bytes = ignored ? 0 : bytes;
        left.outcome = native::removeIfAbandoned(left.path, *process, left.reason);
        found.push_back(std::move(left));
    }
    return found;
}

} // namespace catalogue
