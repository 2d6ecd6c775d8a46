#pragma once
// Runs one statement on an attachment, fetching every row, under a command
// execution time-out. Used by Connection::execute and Query::open.
#include "ClientHandles.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace catalogue {

// A field as read: SQL NULL, a number (every numeric type is read as a
// double, converted by the client) or text (UTF-8 on a UTF8 connection).
using FieldValue = std::variant<std::monostate, double, std::string>;

struct ResultSet {
    std::vector<std::string> fieldNames;
    std::vector<std::vector<FieldValue>> rows;
};

// The client takes a statement's length as an unsigned 16-bit number.
inline constexpr std::size_t maxStatementBytes = 65535;

// A statement that runs longer than the time-out is cancelled through the
// client and reported as a DatabaseError. Zero or less means no time-out.
ResultSet runStatement(AttachmentHandle& attachment, const std::string& sql,
                       std::chrono::milliseconds timeout, TransactionHandle::Mode mode);

// The server's plan for a statement, prepared but not run ("PLAN ...", one
// line per plan), under the same time-out as a statement. Throws DatabaseError.
std::string statementPlan(AttachmentHandle& attachment, const std::string& sql,
                          std::chrono::milliseconds timeout);

// A statement prepared once on an attachment and run again and again with
// one text parameter ("?"), each run in its own short read-only
// read-committed transaction, under the same time-out rules as
// runStatement. It must go before its attachment is detached.
class PreparedStatement {
public:
    // Prepares `sql` under the time-out. Throws DatabaseError.
    PreparedStatement(AttachmentHandle& attachment, std::string sql,
                      std::chrono::milliseconds timeout);
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

    const std::string& sql() const { return sql_; }
    // A value longer than the parameter can hold is refused as the server
    // refuses it, with isc_string_truncation, and never sent.
    ResultSet run(AttachmentHandle& attachment, std::string_view parameter,
                  std::chrono::milliseconds timeout);

private:
    struct Buffers;
    std::string sql_;
    StatementHandle statement_;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace catalogue
