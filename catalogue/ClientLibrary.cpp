#include "ClientLibrary.h"

#include <atomic>
#include <mutex>

namespace catalogue {
namespace {

std::mutex loading;
ClientLibrary table;                               // filled under `loading`, then only read
std::atomic<const ClientLibrary*> loaded{nullptr}; // &table once every function is in it

} // namespace

const ClientLibrary& client() {
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    std::lock_guard lock(loading);
    if (const ClientLibrary* ready = loaded.load(std::memory_order_acquire))
        return *ready;
    void* const library = platform::openClientLibrary();
    // Through the one function type that every other converts from without
    // a warning.
#define KIOSK_RESOLVE(name)                                                                        \
    table.name = reinterpret_cast<decltype(table.name)>(platform::clientFunction(library, #name));
    KIOSK_CLIENT_FUNCTIONS(KIOSK_RESOLVE)
#undef KIOSK_RESOLVE
    loaded.store(&table, std::memory_order_release);
    return table;
}

} // namespace catalogue
