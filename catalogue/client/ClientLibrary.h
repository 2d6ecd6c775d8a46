#pragma once
// The client library's functions that this program calls, in one table,
// loaded from the system's client library at the first call: a machine
// without it still starts and says at a scan what is missing, and the start
// neither loads nor relocates it.
#include <ibase.h>

#include <string>

namespace catalogue {

#define KIOSK_CLIENT_FUNCTIONS(X)                                                                  \
    X(fb_cancel_operation)                                                                         \
    X(fb_interpret)                                                                                \
    X(fb_sqlstate)                                                                                 \
    X(isc_attach_database)                                                                         \
    X(isc_commit_transaction)                                                                      \
    X(isc_create_database)                                                                         \
    X(isc_database_info)                                                                           \
    X(isc_detach_database)                                                                         \
    X(isc_drop_database)                                                                           \
    X(isc_dsql_allocate_statement)                                                                 \
    X(isc_dsql_describe)                                                                           \
    X(isc_dsql_describe_bind)                                                                      \
    X(isc_dsql_execute)                                                                            \
    X(isc_dsql_execute2)                                                                           \
    X(isc_dsql_fetch)                                                                              \
    X(isc_dsql_free_statement)                                                                     \
    X(isc_dsql_prepare)                                                                            \
    X(isc_dsql_sql_info)                                                                           \
    X(isc_rollback_transaction)                                                                    \
    X(isc_start_transaction)                                                                       \
    X(isc_vax_integer)

struct ClientLibrary {
#define KIOSK_CLIENT_FIELD(name) decltype(&::name) name;
    KIOSK_CLIENT_FUNCTIONS(KIOSK_CLIENT_FIELD)
#undef KIOSK_CLIENT_FIELD
};

// The table, loading the library when it is not loaded yet. Throws
// DatabaseError naming the library and the system's reason when it cannot
// be loaded; the next call tries again. Once loaded, it stays loaded.
const ClientLibrary& client();

// The file of the library client() loaded, loading it first: which of the
// clients a machine holds is in use. Throws as client() does.
std::string clientLibraryFile();

// What each platform does for client(), which holds the lock around both.
namespace native {
using ClientFunction = void (*)();
// The opened library; throws DatabaseError naming it and the system's reason.
void* openClientLibrary();
// The library's function of that name; throws DatabaseError naming both,
// after closing the library.
ClientFunction clientFunction(void* library, const char* name);
// The file the opened library was loaded from.
std::string libraryFile(void* library);
} // namespace native

} // namespace catalogue
