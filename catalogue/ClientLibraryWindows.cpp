/*
 * Loads fbclient.dll at the first call to client and fills the table of its functions. Later calls
 * take the published pointer without locking; the first ones queue on a mutex, and one of them
 * finds the library, looks up its functions and publishes the table. A failure on the way throws
 * before the pointer is set, so the next call starts from the beginning. The module is not freed
 * after success, since the table points into it.
 */
#include "ClientLibrary.h"

#include "DatabaseError.h"
#include "settings/WindowsText.h"

#include <iberror.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

namespace catalogue {
namespace {

constexpr const wchar_t* libraryName = L"fbclient.dll";

std::mutex loading;
ClientLibrary table;                               // filled under `loading`, then only read
std::atomic<const ClientLibrary*> loaded{nullptr}; // &table once every function is in it

// Where Firebird's Windows installer records its folder; the client library
// lies in it (Firebird 3 and later) or in its bin (Firebird 2.5).
std::wstring installedFirebirdFolder() {
    wchar_t folder[MAX_PATH] = {};
    // The size is in bytes, not characters. RegGetValueW ends the text with a zero, so it can be
    // read as a plain string.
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

// Windows' own search first (the program's folder, the system folders, PATH),
// then the folder where Firebird's client was installed.
HMODULE loadLibrary() {
    if (const HMODULE module = ::LoadLibraryW(libraryName))
        return module;
    // Kept for the message: the tries below overwrite the last error, and the result of Windows'
    // own search says more than that of a guessed folder.
    const DWORD firstError = ::GetLastError();
    if (const std::wstring folder = installedFirebirdFolder(); !folder.empty()) {
        for (const wchar_t* below : {L"", L"bin\\"}) {
            const std::wstring path = folder + below + libraryName;
            if (const HMODULE module =
                    ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
                return module;
        }
    }
    throw DatabaseError("Cannot load the Firebird client library fbclient.dll: " +
                            settings::systemMessage(firstError) +
                            "\nInstall Firebird's client for Windows, or put its fbclient.dll "
                            "beside the program.",
                        isc_unavailable);
}

std::string modulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return settings::utf8(std::wstring_view(path, length));
}

template <class Function> void resolve(HMODULE module, const char* name, Function& slot) {
    const FARPROC address = ::GetProcAddress(module, name);
    if (address == nullptr) {
        // The error and the path are read before FreeLibrary, which can change the one and makes
        // the handle useless for the other.
        const DWORD error = ::GetLastError();
        const std::string path = modulePath(module);
        ::FreeLibrary(module);
        throw DatabaseError("The Firebird client library fbclient.dll (" + path +
                                ") has no function " + name + ": " + settings::systemMessage(error),
                            isc_unavailable);
    }
    // Through the one function type that every other converts from without
    // a warning.
    slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace

const ClientLibrary& client() {
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    std::lock_guard lock(loading);
    // Another thread may have filled the table while this one waited for the lock; loading again
    // would write to a table already being read.
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    const HMODULE module = loadLibrary();
// One token gives both the exported name and the field, so a function cannot land in another's
// slot.
#define KIOSK_RESOLVE(name) resolve(module, #name, table.name)
    KIOSK_RESOLVE(fb_cancel_operation);
    KIOSK_RESOLVE(fb_interpret);
    KIOSK_RESOLVE(fb_sqlstate);
    KIOSK_RESOLVE(isc_attach_database);
    KIOSK_RESOLVE(isc_commit_transaction);
    KIOSK_RESOLVE(isc_create_database);
    KIOSK_RESOLVE(isc_database_info);
    KIOSK_RESOLVE(isc_detach_database);
    KIOSK_RESOLVE(isc_drop_database);
    KIOSK_RESOLVE(isc_dsql_allocate_statement);
    KIOSK_RESOLVE(isc_dsql_describe);
    KIOSK_RESOLVE(isc_dsql_describe_bind);
    KIOSK_RESOLVE(isc_dsql_execute);
    KIOSK_RESOLVE(isc_dsql_execute2);
    KIOSK_RESOLVE(isc_dsql_fetch);
    KIOSK_RESOLVE(isc_dsql_free_statement);
    KIOSK_RESOLVE(isc_dsql_prepare);
    KIOSK_RESOLVE(isc_dsql_sql_info);
    KIOSK_RESOLVE(isc_rollback_transaction);
    KIOSK_RESOLVE(isc_start_transaction);
    KIOSK_RESOLVE(isc_vax_integer);
#undef KIOSK_RESOLVE
    // The release store pairs with the acquire load at the top: a thread that sees the pointer
    // also sees the filled table. It has to come after the last lookup.
    loaded.store(&table, std::memory_order_release);
    return table;
}

} // namespace catalogue
