/*
 * Opens the Firebird client through the dynamic loader, looks up its functions by name and tells
 * which file was loaded. Failures to load or look up become a DatabaseError carrying the loader's
 * reason.
 */
#include "ClientLibrary.h"

#include "DatabaseError.h"

#include <iberror.h>

#include <dlfcn.h>
#include <link.h>

#include <string>

namespace catalogue::native {
namespace {

// Firebird 3's and 4's client alike; Debian's package libfbclient2.
constexpr const char* libraryName = "libfbclient.so.2";

std::string lastError() {
    const char* why = ::dlerror();
    return why != nullptr ? why : "no reason given";
}

} // namespace

void* openClientLibrary() {
    // RTLD_NOW resolves the library's symbols here, so a missing dependency shows as a load error
    // and not in a later call.
    if (void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL))
        return library;
    throw DatabaseError(std::string("Cannot load the Firebird client library ") + libraryName +
                            ": " + lastError() + "\nInstall the package libfbclient2.",
                        isc_unavailable);
}

ClientFunction clientFunction(void* library, const char* name) {
    ::dlerror();
    if (void* address = ::dlsym(library, name))
        return reinterpret_cast<ClientFunction>(address);
    // Read before dlclose(), which may replace the loader's message.
    const std::string why = lastError();
    ::dlclose(library);
    throw DatabaseError(std::string("The Firebird client library ") + libraryName +
                            " has no function " + name + ": " + why,
                        isc_unavailable);
}

// Falls back to the bare library name when the loader gives no link map.
std::string libraryFile(void* library) {
    link_map* map = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return libraryName;
    return map->l_name;
}

} // namespace catalogue::native
