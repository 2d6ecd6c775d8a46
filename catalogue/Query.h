#pragma once
// A query on a Connection: its statement is a list of lines; open() runs it
// and fetches every row at once.
#include "Connection.h"
#include "catalogue/client/Statement.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

class Query {
public:
    void setConnection(Connection* connection) { connection_ = connection; }
    Connection* connection() const { return connection_; }

    std::vector<std::string>& sql() { return sql_; }
    // Each line followed by CR LF, as the statement is sent.
    std::string sqlText() const;

    std::chrono::milliseconds commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(std::chrono::milliseconds timeout) { commandTimeout_ = timeout; }

    // Throws DatabaseError; the query stays closed then.
    void open();
    // The same with the statement prepared once on the connection and
    // `parameter` as its one "?" (see Connection::runPrepared).
    void openPrepared(std::string_view parameter);
    void close() { result_ = {}, active_ = false; }
    bool active() const { return active_; }

    std::size_t recordCount() const { return result_.rows.size(); }
    const std::vector<std::string>& fieldNames() const { return result_.fieldNames; }
    // A field of a row by name (without regard to letter case). Null reads
    // as 0 or as empty text; a field that is not there throws DatabaseError.
    double asDouble(std::size_t row, std::string_view field) const;
    std::string asString(std::size_t row, std::string_view field) const;

private:
    const FieldValue& field(std::size_t row, std::string_view name) const;

    Connection* connection_ = nullptr;
    std::vector<std::string> sql_;
    std::chrono::milliseconds commandTimeout_{10000};
    ResultSet result_;
    bool active_ = false;
};

} // namespace catalogue
