#include "DatabaseError.h"

#include <iberror.h>

namespace catalogue {
namespace {

std::string interpret(const ISC_STATUS* status) {
    std::string message;
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        // Continuation lines start with "-", as the client's own formatter writes them.
        if (!message.empty())
            message += "\n-";
        message += line;
    }
    return message.empty() ? std::string("Unknown database error") : message;
}

bool linkLostIn(const ISC_STATUS* status) {
    // Walk the whole vector: the telling code is often not the first one.
    for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
        const ISC_STATUS kind = *s++;
        const ISC_STATUS value = *s++;
        if (kind == isc_arg_cstring)
            ++s;
        if (kind != isc_arg_gds)
            continue;
        switch (value) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_att_shutdown:
        case isc_shutdown:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

DatabaseError::DatabaseError(const ISC_STATUS* status)
    : std::runtime_error(interpret(status)), code_(status[0] == isc_arg_gds ? status[1] : 0),
      linkLost_(linkLostIn(status)) {
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, status);
    sqlState_ = state;
}

DatabaseError::DatabaseError(const std::string& message, ISC_STATUS code)
    : std::runtime_error(message), code_(code) {}

void check(const ISC_STATUS* status) {
    if (status[0] == isc_arg_gds && status[1] != 0)
        throw DatabaseError(status);
}

} // namespace catalogue
