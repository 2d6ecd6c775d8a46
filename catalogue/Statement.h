#pragma once
// Runs one statement on an attachment, fetching every row, under a command
// execution time-out. Used by Connection::execute and Query::open.
#include "ClientHandles.h"

#include <chrono>
#include <string>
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

} // namespace catalogue
