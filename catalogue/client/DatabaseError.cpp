/*
 * Turns the client library's status vectors into exceptions. check() looks at the first two cells
 * and, on an error, throws a DatabaseError that gathers the message, the error codes, the SQLSTATE
 * and whether the link is gone.
 */
#include "DatabaseError.h"

#include "ClientLibrary.h"

#include <iberror.h>

namespace catalogue {
namespace {

std::string interpret(const ISC_STATUS* status) {
    std::string message;
    const ISC_STATUS* cursor = status;
    char line[1024];
    // fb_interpret moves the cursor on by one message per call and returns 0 at the end.
    while (client().fb_interpret(line, sizeof line, &cursor) > 0) {
        // Continuation lines start with "-", as the client's own formatter writes them.
        if (!message.empty())
            message += "\n-";
        message += line;
    }
    return message.empty() ? std::string("Unknown database error") : message;
}

// Every code, not only the first: the telling one is often further on.
std::vector<ISC_STATUS> errorCodes(const ISC_STATUS* status) {
    std::vector<ISC_STATUS> codes;
    // Cells come in pairs of kind and value, but a counted string takes three: kind, length,
    // pointer. Without the extra step its pointer would be read as a kind.
    for (const ISC_STATUS* s = status; *s != isc_arg_end;) {
        const ISC_STATUS kind = *s++;
        const ISC_STATUS value = *s++;
        if (kind == isc_arg_cstring)
            ++s;
        if (kind == isc_arg_gds)
            codes.push_back(value);
    }
    return codes;
}

bool linkLostIn(const std::vector<ISC_STATUS>& codes) {
    for (const ISC_STATUS value : codes) {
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

// linkLost_ is worked out from codes_, so codes_ has to stay declared before it.
DatabaseError::DatabaseError(const ISC_STATUS* status)
    : std::runtime_error(interpret(status)), code_(status[0] == isc_arg_gds ? status[1] : 0),
      codes_(errorCodes(status)), linkLost_(linkLostIn(codes_)) {
    char state[FB_SQLSTATE_SIZE] = {};
    client().fb_sqlstate(state, status);
    sqlState_ = state;
}

// Braces make a list holding `code`; parentheses would make a list of `code` zeroes.
DatabaseError::DatabaseError(const std::string& message, ISC_STATUS code)
    : std::runtime_error(message), code_(code), codes_{code} {}

DatabaseError::DatabaseError(const DatabaseError& failure, const std::string& message)
    : std::runtime_error(message), code_(failure.code_), codes_(failure.codes_),
      sqlState_(failure.sqlState_), linkLost_(failure.linkLost_) {}

void check(const ISC_STATUS* status) {
    // A vector with nothing but warnings has 0 in the second cell and passes.
    if (status[0] == isc_arg_gds && status[1] != 0)
        throw DatabaseError(status);
}

} // namespace catalogue
