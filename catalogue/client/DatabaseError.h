#pragma once
#include <ibase.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace catalogue {

// The one error family of the database layer. The message is the client
// library's own full text, every line of it; connection parameters (and so
// the password) never go into it.
class DatabaseError : public std::runtime_error {
public:
    // From a failed client call's status vector.
    explicit DatabaseError(const ISC_STATUS* status);
    // For failures this layer detects itself, worded like the client's.
    DatabaseError(const std::string& message, ISC_STATUS code);
    // The same failure with its message reworded; codes, SQLSTATE and the
    // link's state are kept.
    DatabaseError(const DatabaseError& failure, const std::string& message);

    // The first error code of the status vector (isc_... in iberror.h).
    ISC_STATUS code() const noexcept { return code_; }
    // Every error code of the status vector, in order.
    const std::vector<ISC_STATUS>& codes() const noexcept { return codes_; }
    const std::string& sqlState() const noexcept { return sqlState_; }
    // True when the link to the server or the attachment itself is gone, so a
    // fresh attach may succeed where the old one cannot.
    bool isLinkLost() const noexcept { return linkLost_; }

private:
    ISC_STATUS code_ = 0;
    std::vector<ISC_STATUS> codes_;
    std::string sqlState_;
    bool linkLost_ = false;
};

// A lost link whose replacement could not be attached: the statement never
// reached a server, so to the caller this is a failed connection, not a
// failed lookup. Same message and codes as the attach's error.
class ConnectionFailure : public DatabaseError {
public:
    explicit ConnectionFailure(const DatabaseError& error) : DatabaseError(error) {}
};

// Throws DatabaseError when the status vector reports an error.
void check(const ISC_STATUS* status);

} // namespace catalogue
