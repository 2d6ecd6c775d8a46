#pragma once
// The client library's functions that this program calls, in one table: on
// Linux the linked library's own; on Windows loaded from the shop's
// fbclient.dll at the first call, so that a machine without it still starts
// and says at a scan what is missing.
#include <ibase.h>

namespace catalogue {

struct ClientLibrary {
    decltype(&::fb_cancel_operation) fb_cancel_operation;
    decltype(&::fb_interpret) fb_interpret;
    decltype(&::fb_sqlstate) fb_sqlstate;
    decltype(&::isc_attach_database) isc_attach_database;
    decltype(&::isc_commit_transaction) isc_commit_transaction;
    decltype(&::isc_create_database) isc_create_database;
    decltype(&::isc_database_info) isc_database_info;
    decltype(&::isc_detach_database) isc_detach_database;
    decltype(&::isc_drop_database) isc_drop_database;
    decltype(&::isc_dsql_allocate_statement) isc_dsql_allocate_statement;
    decltype(&::isc_dsql_describe) isc_dsql_describe;
    decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind;
    decltype(&::isc_dsql_execute) isc_dsql_execute;
    decltype(&::isc_dsql_execute2) isc_dsql_execute2;
    decltype(&::isc_dsql_fetch) isc_dsql_fetch;
    decltype(&::isc_dsql_free_statement) isc_dsql_free_statement;
    decltype(&::isc_dsql_prepare) isc_dsql_prepare;
    decltype(&::isc_dsql_sql_info) isc_dsql_sql_info;
    decltype(&::isc_rollback_transaction) isc_rollback_transaction;
    decltype(&::isc_start_transaction) isc_start_transaction;
    decltype(&::isc_vax_integer) isc_vax_integer;
};

// The table, loading the library when it is not loaded yet. Throws
// DatabaseError naming the library and the system's reason when it cannot
// be loaded; the next call tries again. Once loaded, it stays loaded.
const ClientLibrary& client();

} // namespace catalogue
