#include "ProcessCounts.h"

#include <filesystem>
#include <iterator>

namespace testing_support {
namespace {

int entries(const char* folder) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                          std::filesystem::directory_iterator()));
}

} // namespace

ProcessCounts processCounts() {
    return {entries("/proc/self/task"), entries("/proc/self/fd")};
}

} // namespace testing_support
