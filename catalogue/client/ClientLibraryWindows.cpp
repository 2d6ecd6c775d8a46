#include "ClientLibrary.h"

#include "DatabaseError.h"
#include "platform/WindowsText.h"
#include "settings/SettingsPaths.h"

#include <iberror.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace catalogue::native {
namespace {

constexpr const wchar_t* libraryName = L"fbclient.dll";

// Where Firebird's Windows installer records its folder; the client library
// lies in it (Firebird 3 and later) or in its bin (Firebird 2.5).
std::wstring installedFirebirdFolder() {
    wchar_t folder[MAX_PATH] = {};
    DWORD size = sizeof folder;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE,
                       L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances",
                       L"DefaultInstance", RRF_RT_REG_SZ, nullptr, folder, &size) != ERROR_SUCCESS)
        return {};
    std::wstring path(folder);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::string modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return platform::utf8(std::wstring_view(path, length));
}

} // namespace

// A client the shop installed comes first, as it does for every other
// Firebird program there: it is the one matched to the shop's server and
// configured with it. Windows' own search (the program's folder, the system
// folders, PATH), then the folder where Firebird's client was installed,
// and last the copy shipped in the program's firebird\ folder, so that a
// computer without a client works as installed. One that cannot be loaded
// (a 32-bit client, a damaged file) is passed over for the next.
void* openClientLibrary() {
    if (const HMODULE module = ::LoadLibraryW(libraryName))
        return module;
    const DWORD firstError = ::GetLastError();
    std::vector<std::wstring> candidates;
    if (const std::wstring folder = installedFirebirdFolder(); !folder.empty())
        for (const wchar_t* below : {L"", L"bin\\"})
            candidates.push_back(folder + below + libraryName);
    const std::filesystem::path shipped = settings::programFolder() / L"firebird" / libraryName;
    candidates.push_back(shipped.wstring());
    DWORD lastError = ERROR_FILE_NOT_FOUND;
    for (const std::wstring& path : candidates) {
        // The client's own folder is searched for what it loads in turn.
        if (const HMODULE module =
                ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
        lastError = ::GetLastError();
    }
    // Where Windows found none, the reason the last candidate failed says more.
    const DWORD error = firstError == ERROR_MOD_NOT_FOUND ? lastError : firstError;
    throw DatabaseError(
        "Cannot load the Firebird client library fbclient.dll: " + platform::systemMessage(error) +
            "\nInstall Firebird's client for Windows, or put its fbclient.dll "
            "beside the program.",
        isc_unavailable);
}

ClientFunction clientFunction(void* library, const char* name) {
    const auto module = static_cast<HMODULE>(library);
    if (const FARPROC address = ::GetProcAddress(module, name))
        return reinterpret_cast<ClientFunction>(address);
    const DWORD error = ::GetLastError();
    const std::string path = modulePath(module);
    ::FreeLibrary(module);
    throw DatabaseError("The Firebird client library fbclient.dll (" + path + ") has no function " +
                            name + ": " + platform::systemMessage(error),
                        isc_unavailable);
}

std::string libraryFile(void* library) {
    return modulePath(static_cast<HMODULE>(library));
}

} // namespace catalogue::native
