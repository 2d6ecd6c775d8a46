#include "ConsoleText.h"

#include "WindowsText.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

void useUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(platform::utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
