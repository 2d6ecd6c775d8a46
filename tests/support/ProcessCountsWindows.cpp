#include "ProcessCounts.h"

#include <windows.h>

#include <cstdint>

#include <tlhelp32.h>

namespace testing_support {

// Windows lists a process's handles only through an undocumented call, and
// wine's GetProcessHandleCount says 0: the handle values are probed instead.
// They are multiples of 4 from 4 up, reused lowest first.
ProcessCounts processCounts() {
    ProcessCounts counts;
    constexpr std::uintptr_t highestProbed = 16384;
    for (std::uintptr_t value = 4; value <= highestProbed; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++counts.handles;
    }
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return counts;
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &thread); more;
         more = ::Thread32Next(snapshot, &thread))
        if (thread.th32OwnerProcessID == self)
            ++counts.threads;
    ::CloseHandle(snapshot);
    return counts;
}

} // namespace testing_support
