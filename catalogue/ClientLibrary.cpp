/*
 * Hands out one constant table of the linked client functions, so that callers reach them the same
 * way as where the library is loaded at run time.
 */
#include "ClientLibrary.h"

namespace catalogue {

// Linked at build time: nothing to load.
const ClientLibrary& client() {
    // Filled by position, in the order of the struct's fields. Commit and rollback have the same
    // signature, so swapping them would still compile.
    static constexpr ClientLibrary linked{
        ::fb_cancel_operation,
        ::fb_interpret,
        ::fb_sqlstate,
        ::isc_attach_database,
        ::isc_commit_transaction,
        ::isc_create_database,
        ::isc_database_info,
        ::isc_detach_database,
        ::isc_drop_database,
        ::isc_dsql_allocate_statement,
        ::isc_dsql_describe,
        ::isc_dsql_describe_bind,
        ::isc_dsql_execute,
        ::isc_dsql_execute2,
        ::isc_dsql_fetch,
        ::isc_dsql_free_statement,
        ::isc_dsql_prepare,
        ::isc_dsql_sql_info,
        ::isc_rollback_transaction,
        ::isc_start_transaction,
        ::isc_vax_integer,
    };
    return linked;
}

} // namespace catalogue
