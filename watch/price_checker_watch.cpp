// price-checker-watch.exe [--hang-seconds N] [-- KIOSK ARGUMENTS]
// The Windows counterpart of the kiosk's systemd unit (Restart=always,
// RestartSec=2, WatchdogSec=90): started at logon, it starts the kiosk
// beside it, starts it again 2 s after it ends, and ends and starts it again
// when its window has not answered for the hang bound (90 s unless given).
// One watch per session; it runs until the session ends or it is ended.
#include "platform/WindowsText.h"
#include "settings/SettingsPaths.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// As the unit's RestartSec: a kiosk that ends at once is not started in a tight loop.
constexpr auto restartAfter = 2s;
// As the unit's WatchdogSec, and for the same reason: longer than the
// longest bounded scan, during which the window does not answer.
constexpr std::chrono::seconds defaultHangBound{90};
// How long one question to the window may take before it counts as unanswered.
constexpr UINT answerTimeoutMs = 5000;
constexpr auto checkEvery = 1s;

HANDLE eventSource = nullptr;

// Into the Application event log, as the kiosk's own lines.
void log(WORD type, const std::wstring& line) {
    const std::wstring text = L"watch: " + line;
    const wchar_t* strings[] = {text.c_str()};
    if (eventSource != nullptr)
        ::ReportEventW(eventSource, type, 0, 0, nullptr, 1, 0, strings, nullptr);
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Options {
    std::chrono::seconds hangBound = defaultHangBound;
    std::wstring kioskArguments;
};

std::optional<Options> parse(int argc, wchar_t** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--hang-seconds" && i + 1 < argc) {
            wchar_t* end = nullptr;
            const long seconds = std::wcstol(argv[++i], &end, 10);
            if (*end != L'\0' || seconds < 1)
                return std::nullopt;
            options.hangBound = std::chrono::seconds(seconds);
        } else if (arg == L"--") {
            for (++i; i < argc; ++i)
                options.kioskArguments += L" " + quoted(argv[i]);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

struct FoundWindow {
    DWORD processId;
    HWND window = nullptr;
};

BOOL CALLBACK takeVisibleWindow(HWND window, LPARAM parameter) {
    auto* found = reinterpret_cast<FoundWindow*>(parameter);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != found->processId || !::IsWindowVisible(window))
        return TRUE;
    found->window = window;
    return FALSE;
}

// Whether the kiosk's window answers a message within the timeout; a kiosk
// that shows no window yet does not answer.
bool windowAnswers(DWORD processId) {
    FoundWindow found{processId};
    ::EnumWindows(takeVisibleWindow, reinterpret_cast<LPARAM>(&found));
    if (found.window == nullptr)
        return false;
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(found.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 answerTimeoutMs, &result) != 0;
}

std::optional<PROCESS_INFORMATION> startKiosk(const std::wstring& program,
                                              const std::wstring& arguments) {
    std::wstring commandLine = quoted(program) + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Its own folder as the working folder, as a shortcut would give it.
    const std::wstring folder = settings::programFolder().wstring();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process)) {
        log(EVENTLOG_ERROR_TYPE, L"cannot start " + program + L": " +
                                     platform::wide(platform::systemMessage(::GetLastError())));
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    log(EVENTLOG_INFORMATION_TYPE,
        L"started the kiosk, process " + std::to_wstring(process.dwProcessId));
    return process;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    eventSource = ::RegisterEventSourceW(nullptr, L"VelmarPriceChecker");
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::optional<Options> options = parse(argc, argv);
    ::LocalFree(argv);
    if (!options) {
        ::MessageBoxW(nullptr,
                      L"Usage: price-checker-watch.exe [--hang-seconds N] [-- KIOSK ARGUMENTS]",
                      L"Price checker watch", MB_OK | MB_ICONERROR);
        return 2;
    }
    // A second watch in the session would start a second kiosk.
    const HANDLE single = ::CreateMutexW(nullptr, TRUE, L"Local\\VelmarPriceCheckerWatch");
    if (single == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        log(EVENTLOG_WARNING_TYPE, L"another watch runs in this session: this one ends");
        return 0;
    }
    const std::wstring kiosk = (settings::programFolder() / L"VelmarPriceChecker.exe").wstring();
    log(EVENTLOG_INFORMATION_TYPE, L"watching " + kiosk + L", hang bound " +
                                       std::to_wstring(options->hangBound.count()) + L" s");
    for (;;) {
        const std::optional<PROCESS_INFORMATION> process =
            startKiosk(kiosk, options->kioskArguments);
        if (process) {
            auto answered = Clock::now(); // the start counts as an answer
            for (;;) {
                if (::WaitForSingleObject(process->hProcess,
                                          static_cast<DWORD>(checkEvery / 1ms)) == WAIT_OBJECT_0) {
                    DWORD code = 0;
                    ::GetExitCodeProcess(process->hProcess, &code);
                    log(EVENTLOG_WARNING_TYPE, L"the kiosk ended with exit code " +
                                                   std::to_wstring(code) + L": starting it again");
                    break;
                }
                if (windowAnswers(process->dwProcessId)) {
                    answered = Clock::now();
                } else if (Clock::now() - answered >= options->hangBound) {
                    log(EVENTLOG_WARNING_TYPE, L"the kiosk's window has not answered for " +
                                                   std::to_wstring(options->hangBound.count()) +
                                                   L" s: ending it and starting it again");
                    ::TerminateProcess(process->hProcess, 1);
                    ::WaitForSingleObject(process->hProcess, 10000);
                    break;
                }
            }
            ::CloseHandle(process->hProcess);
        }
        std::this_thread::sleep_for(restartAfter);
    }
}
