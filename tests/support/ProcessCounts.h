#pragma once
// What a process holds, counted by the system: a test that repeats a fault
// compares these before and after to see that nothing piles up.

namespace testing_support {

struct ProcessCounts {
    int threads = 0;
    int handles = 0; // open descriptors on Linux, kernel handles on Windows
};

ProcessCounts processCounts();

} // namespace testing_support
