/*
 * Runs SQL through the client library and brings the rows back as FieldValues. A one-off statement
 * opens a transaction, prepares, points the output columns at buffers, executes, fetches and
 * commits; a PreparedStatement prepares and binds once, then repeats the rest with a new text
 * parameter. Both go through watched(), which limits the time and turns a failure after a cancel
 * into a time-out error, while statementPlan() sets up its own watch and stops after preparing.
 * Column types have to be rewritten between the describe and the execute, since the client
 * converts to what the descriptor then says.
 */
#include "Statement.h"

#include "ClientLibrary.h"
#include "DatabaseError.h"
#include "OperationWatch.h"
#include "SqlDescriptor.h"

#include <iberror.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace catalogue {

SqlDescriptor prepareDescribed(TransactionHandle& transaction, StatementHandle& statement,
                               const std::string& sql) {
    ISC_STATUS_ARRAY status{};
    SqlDescriptor out = allocateDescriptor(1);
    // With its length given, a NUL inside the text cannot cut the statement short.
    client().isc_dsql_prepare(status, transaction.get(), statement.get(),
                              static_cast<unsigned short>(sql.size()), sql.data(), SQL_DIALECT_V6,
                              out.get());
    check(status);
    // sqld is the number of columns, sqln the room given. For five columns the first descriptor,
    // with room for one, comes back with sqld 5, and a second with room for five is filled by
    // describing again. A statement without columns gives 0 and keeps the first.
    if (out->sqld > out->sqln) {
        out = allocateDescriptor(out->sqld);
        client().isc_dsql_describe(status, statement.get(), SQL_DIALECT_V6, out.get());
        check(status);
    }
    return out;
}

namespace {

// The answer is one byte naming the item, two bytes of length with the low byte first, then the
// number: length bytes 4 and 0 mean that four bytes follow from answer + 3. An answer for another
// item gives 0, which run() treats as an ordinary statement.
int statementType(ISC_STATUS* status, StatementHandle& statement) {
    const char request[] = {isc_info_sql_stmt_type};
    char answer[16] = {};
    client().isc_dsql_sql_info(status, statement.get(), sizeof request, request, sizeof answer,
                               answer);
    check(status);
    if (answer[0] != isc_info_sql_stmt_type)
        return 0;
    const short length = static_cast<short>(client().isc_vax_integer(answer + 1, 2));
    return static_cast<int>(client().isc_vax_integer(answer + 3, length));
}

// Output buffers, with every field coerced to a type we read: numbers to
// double (the client converts, scale included), everything else to text.
class OutputRow {
public:
    explicit OutputRow(XSQLDA* descriptor) : descriptor_(descriptor) {
        const auto count = static_cast<std::size_t>(descriptor->sqld);
        // Both vectors get their final size before the loop, because the descriptor keeps pointers
        // into them; growing them later would leave those pointers dangling.
        buffers_.resize(count);
        nullFlags_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            XSQLVAR& var = descriptor->sqlvar[i];
            // The lowest bit of sqltype says that NULL is allowed and is no part of the type. It
            // is set again below so that the client reports NULL through sqlind.
            const int type = var.sqltype & ~1;
            switch (type) {
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                var.sqltype = SQL_DOUBLE | 1;
                var.sqllen = sizeof(double);
                break;
            case SQL_TEXT:
            case SQL_VARYING:
                var.sqltype = SQL_VARYING | 1;
                break;
            default:
                // Dates, times and the like arrive as their text.
                var.sqltype = SQL_VARYING | 1;
                var.sqllen = 64;
                break;
            }
            // Room for the value, the two-byte length in front of a VARCHAR and eight bytes to
            // spare: 18 bytes for a double, 50 for a text of up to 40 bytes.
            buffers_[i].assign(static_cast<std::size_t>(var.sqllen) + sizeof(short) + 8, 0);
            var.sqldata = buffers_[i].data();
            var.sqlind = &nullFlags_[i];
        }
    }

    std::vector<FieldValue> values() const {
        std::vector<FieldValue> row;
        row.reserve(buffers_.size());
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            const XSQLVAR& var = descriptor_->sqlvar[i];
            // A negative flag means NULL. It is tested first, as the buffer may still hold an
            // earlier row's value.
            if (nullFlags_[i] < 0) {
                row.emplace_back(std::monostate{});
            } else if ((var.sqltype & ~1) == SQL_DOUBLE) {
                double value = 0;
                std::memcpy(&value, buffers_[i].data(), sizeof value);
                row.emplace_back(value);
            } else {
                unsigned short length = 0;
                std::memcpy(&length, buffers_[i].data(), sizeof length);
                row.emplace_back(std::string(buffers_[i].data() + sizeof length, length));
            }
        }
        return row;
    }

private:
    XSQLDA* descriptor_;
    std::vector<std::vector<char>> buffers_;
    std::vector<short> nullFlags_;
};

// How long a cancelled statement may take to give up before the client side
// of the connection is closed under it.
constexpr std::chrono::milliseconds cancelGrace{2000};

// Keeps the cause's text in front and reports isc_cancelled as the code, whatever code the cause
// had.
DatabaseError timeoutError(const DatabaseError& cause, std::chrono::milliseconds timeout) {
    return DatabaseError(std::string(cause.what()) + "\n-Command execution time-out of " +
                             std::to_string(timeout.count()) + " ms expired",
                         isc_cancelled);
}

std::vector<std::string> fieldNames(const XSQLDA& out) {
    std::vector<std::string> names;
    // The client gives the alias with its length, so the name is not taken to end at a NUL.
    for (short i = 0; i < out.sqld; ++i)
        names.emplace_back(out.sqlvar[i].aliasname,
                           static_cast<std::size_t>(out.sqlvar[i].aliasname_length));
    return names;
}

// Fetches every row of an executed select into `result`.
void fetchAll(ISC_STATUS* status, StatementHandle& statement, XSQLDA* out, const OutputRow& row,
              ResultSet& result) {
    // The fetch writes into the buffers behind `row`, so the values are copied out before the next
    // fetch overwrites them.
    while (client().isc_dsql_fetch(status, statement.get(), SQL_DIALECT_V6, out) == 0)
        result.rows.push_back(row.values());
    // 100 marks the end of the rows and is no error.
    if (status[1] != 0 && status[1] != 100)
        check(status);
}

ResultSet run(AttachmentHandle& attachment, const std::string& sql, TransactionHandle::Mode mode) {
    ISC_STATUS_ARRAY status{};
    // Destruction runs in reverse: the statement is freed before an uncommitted transaction is
    // rolled back.
    TransactionHandle transaction(attachment, mode);
    StatementHandle statement(attachment);
    SqlDescriptor out = prepareDescribed(transaction, statement, sql);

    ResultSet result;
    result.fieldNames = fieldNames(*out);
    // Redirects the columns of `out` to its own buffers, so it must come before the execute.
    OutputRow row(out.get());

    // A procedure hands over its row with the execute itself, leaving no cursor to fetch from.
    if (statementType(status, statement) == isc_info_sql_stmt_exec_procedure) {
        client().isc_dsql_execute2(status, transaction.get(), statement.get(), SQL_DIALECT_V6,
                                   nullptr, out->sqld > 0 ? out.get() : nullptr);
        check(status);
        if (out->sqld > 0)
            result.rows.push_back(row.values());
    } else {
        client().isc_dsql_execute(status, transaction.get(), statement.get(), SQL_DIALECT_V6,
                                  nullptr);
        check(status);
        if (out->sqld > 0)
            fetchAll(status, statement, out.get(), row, result);
    }
    transaction.commit();
    return result;
}

// Runs `work` under the statement time-out: cancelled after `timeout`, the
// link cut after the grace; a failure after the cancel names the time-out.
template <typename Work>
auto watched(AttachmentHandle& attachment, std::chrono::milliseconds timeout, Work work) {
    std::optional<decltype(work())> result;
    std::optional<DatabaseError> failure;
    // Both delays count from the start: a time-out of 5000 ms closes the link at 7000. Zero stays
    // zero, which arms nothing.
    OperationWatch watchdog(attachment, timeout,
                            timeout.count() > 0 ? timeout + cancelGrace : timeout);
    try {
        result = work();
    } catch (const DatabaseError& error) {
        // Held back until the watch is finished, since fired() decides which error to throw.
        // Exceptions of other types pass straight through, and the watch's destructor disarms it.
        failure = error;
    }
    watchdog.finish();
    if (result) {
        if (watchdog.fired()) // the time-out passed just as the statement ended
            clearPendingCancel(attachment);
        return std::move(*result);
    }
    if (watchdog.fired())
        throw timeoutError(*failure, timeout);
    throw *failure;
}

} // namespace

ResultSet runStatement(AttachmentHandle& attachment, const std::string& sql,
                       std::chrono::milliseconds timeout, TransactionHandle::Mode mode) {
    // The prepare call casts the length to 16 bits, so a text of 65537 bytes would go out with
    // length 1.
    if (sql.size() > maxStatementBytes)
        throw DatabaseError("Statement text is too long", isc_imp_exc);
    return watched(attachment, timeout, [&] { return run(attachment, sql, mode); });
}

// The descriptors keep pointers to `parameter`, `parameterNull` and the row's buffers, so this
// object must stay at one address and `parameter` must not be resized once bound.
struct PreparedStatement::Buffers {
    SqlDescriptor in = allocateDescriptor(1);
    SqlDescriptor out;
    std::unique_ptr<OutputRow> row;
    std::vector<std::string> fieldNames;
    std::vector<char> parameter; // a VARCHAR: two bytes of length, then the text
    short parameterNull = 0;
    std::size_t parameterBytes = 0; // the most the parameter holds
};

PreparedStatement::PreparedStatement(AttachmentHandle& attachment, std::string sql,
                                     std::chrono::milliseconds timeout)
    : sql_(std::move(sql)), statement_(attachment), buffers_(std::make_unique<Buffers>()) {
    if (sql_.size() > maxStatementBytes)
        throw DatabaseError("Statement text is too long", isc_imp_exc);
    watched(attachment, timeout, [&] {
        ISC_STATUS_ARRAY status{};
        // The statement outlives the transaction it is prepared in; run() starts a fresh one for
        // each call.
        TransactionHandle transaction(attachment, TransactionHandle::Mode::ReadOnly);
        buffers_->out = prepareDescribed(transaction, statement_, sql_);
        client().isc_dsql_describe_bind(status, statement_.get(), SQL_DIALECT_V6,
                                        buffers_->in.get());
        check(status);
        transaction.commit();
        // watched() stores the result in an optional, so the work has to return a value.
        return true;
    });
    Buffers& b = *buffers_;
    // The descriptor has room for one parameter, yet sqld still gives the true number.
    if (b.in->sqld != 1)
        throw DatabaseError("The prepared statement takes " + std::to_string(b.in->sqld) +
                                " parameters, not one",
                            isc_dsql_sqlda_err);
    XSQLVAR& var = b.in->sqlvar[0];
    if ((var.sqltype & ~1) != SQL_TEXT && (var.sqltype & ~1) != SQL_VARYING)
        throw DatabaseError("The prepared statement's parameter is not text", isc_dsql_sqlda_err);
    // Sent as VARCHAR of the declared size, in the declared character set.
    b.parameterBytes = static_cast<std::size_t>(var.sqllen);
    b.parameter.assign(b.parameterBytes + sizeof(short), 0);
    var.sqltype = SQL_VARYING | 1;
    var.sqldata = b.parameter.data();
    var.sqlind = &b.parameterNull;
    b.fieldNames = fieldNames(*b.out);
    b.row = std::make_unique<OutputRow>(b.out.get());
}

// Defined here because destroying the buffers needs the full Buffers type.
PreparedStatement::~PreparedStatement() = default;

// `attachment` must be the one the statement was prepared on, as the statement's handle belongs to
// it. An empty parameter is sent as an empty text, not as NULL, because parameterNull stays 0.
ResultSet PreparedStatement::run(AttachmentHandle& attachment, std::string_view parameter,
                                 std::chrono::milliseconds timeout) {
    Buffers& b = *buffers_;
    if (parameter.size() > b.parameterBytes)
        throw DatabaseError("Dynamic SQL Error\n-SQL error code = -303\n"
                            "-arithmetic exception, numeric overflow, or string truncation\n"
                            "-string right truncation\n-expected at most " +
                                std::to_string(b.parameterBytes) + " bytes, actual " +
                                std::to_string(parameter.size()),
                            isc_string_truncation);
    const auto length = static_cast<unsigned short>(parameter.size());
    std::memcpy(b.parameter.data(), &length, sizeof length);
    std::memcpy(b.parameter.data() + sizeof length, parameter.data(), parameter.size());
    // sqllen takes the length of this value, which is why the declared limit is kept in
    // parameterBytes. A 13-byte text sets both the prefix and sqllen to 13; what a longer earlier
    // value left in the buffer lies past that length.
    b.in->sqlvar[0].sqllen = static_cast<short>(parameter.size());
    return watched(attachment, timeout, [&] {
        ISC_STATUS_ARRAY status{};
        TransactionHandle transaction(attachment, TransactionHandle::Mode::ReadOnly);
        ResultSet result;
        result.fieldNames = b.fieldNames;
        client().isc_dsql_execute(status, transaction.get(), statement_.get(), SQL_DIALECT_V6,
                                  b.in.get());
        check(status);
        fetchAll(status, statement_, b.out.get(), *b.row, result);
        // DSQL_close ends the cursor but keeps the statement prepared, so the next run can execute
        // it again.
        client().isc_dsql_free_statement(status, statement_.get(), DSQL_close);
        check(status);
        transaction.commit();
        return result;
    });
}

namespace {

// Prepares without an output descriptor, since no rows are read, and leaves the transaction to be
// rolled back by its destructor.
std::string planOf(AttachmentHandle& attachment, const std::string& sql) {
    if (sql.size() > maxStatementBytes)
        throw DatabaseError("Statement text is too long", isc_imp_exc);
    ISC_STATUS_ARRAY status{};
    TransactionHandle transaction(attachment, TransactionHandle::Mode::ReadOnly);
    StatementHandle statement(attachment);
    client().isc_dsql_prepare(status, transaction.get(), statement.get(),
                              static_cast<unsigned short>(sql.size()), sql.data(), SQL_DIALECT_V6,
                              nullptr);
    check(status);
    const char request[] = {isc_info_sql_get_plan};
    // A plan for a few tables fits the first buffer; a larger one is asked again.
    for (const short size : {short(1024), short(32767)}) {
        std::vector<char> answer(static_cast<std::size_t>(size), 0);
        client().isc_dsql_sql_info(status, statement.get(), sizeof request, request, size,
                                   answer.data());
        check(status);
        // Goes on to the larger buffer: a plan of 3000 bytes overflows 1024 and fits 32767, the
        // most a 16-bit short can state. When that is too small as well, the loop ends and the
        // error below is thrown.
        if (answer[0] == isc_info_truncated)
            continue;
        if (answer[0] != isc_info_sql_get_plan)
            return {};
        const auto length =
            static_cast<std::size_t>(client().isc_vax_integer(answer.data() + 1, 2));
        // The text starts after one byte of item and two of length; taking the smaller size keeps
        // the copy inside the buffer.
        std::string plan(answer.data() + 3, std::min(length, answer.size() - 3));
        // Drops leading line breaks. With nothing else in the text, find_first_not_of gives npos
        // and the plan becomes empty.
        plan.erase(0, plan.find_first_not_of("\r\n"));
        return plan;
    }
    throw DatabaseError("The statement's plan is too long to show", isc_imp_exc);
}

} // namespace

std::string statementPlan(AttachmentHandle& attachment, const std::string& sql,
                          std::chrono::milliseconds timeout) {
    OperationWatch watchdog(attachment, timeout,
                            timeout.count() > 0 ? timeout + cancelGrace : timeout);
    // An error from here reaches the caller unchanged, and the watchdog's destructor disarms the
    // entry on the way out.
    std::string plan = planOf(attachment, sql);
    watchdog.finish();
    if (watchdog.fired()) // the time-out passed just as the plan came
        clearPendingCancel(attachment);
    return plan;
}

} // namespace catalogue
