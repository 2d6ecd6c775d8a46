#include "ClientLibrary.h"

#include <atomic>
#include <mutex>

namespace catalogue {
namespace {

std::mutex loading;
ClientLibrary table;                               // filled under `loading`, then only read
void* library = nullptr;                           // set with `loaded`
std::atomic<const ClientLibrary*> loaded{nullptr}; // &table once every function is in it

} // namespace

const ClientLibrary& client() {
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    std::lock_guard lock(loading);
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    void* const opened = native::openClientLibrary();
    // Through the one function type that every other converts from without
    // a warning.
#define KIOSK_RESOLVE(name)                                                                        \
    table.name = reinterpret_cast<decltype(table.name)>(native::clientFunction(opened, #name));
    KIOSK_CLIENT_FUNCTIONS(KIOSK_RESOLVE)
#undef KIOSK_RESOLVE
    library = opened;
    loaded.store(&table, std::memory_order_release);
    return table;
}

std::string clientLibraryFile() {
    client();
    return native::libraryFile(library);
}

} // namespace catalogue
