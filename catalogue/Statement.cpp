#include "Statement.h"

#include "DatabaseError.h"

#include <iberror.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace catalogue {
namespace {

// Cancels the attachment's running operation when the time-out passes first.
// The client library is built for this: fb_cancel_operation is called from
// a second thread while the first one waits inside the client.
class CancelOnTimeout {
public:
    CancelOnTimeout(AttachmentHandle& attachment, std::chrono::milliseconds timeout) {
        if (timeout.count() <= 0)
            return;
        watchdog_ = std::thread([this, &attachment, timeout] {
            std::unique_lock lock(mutex_);
            if (finishedSignal_.wait_for(lock, timeout, [this] { return finished_; }))
                return;
            ISC_STATUS_ARRAY status{};
            fb_cancel_operation(status, attachment.get(), fb_cancel_raise);
            fired_ = true;
        });
    }
    CancelOnTimeout(const CancelOnTimeout&) = delete;
    CancelOnTimeout& operator=(const CancelOnTimeout&) = delete;
    ~CancelOnTimeout() { finish(); }

    void finish() {
        if (!watchdog_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finishedSignal_.notify_one();
        watchdog_.join();
    }
    bool fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool finished_ = false;
    std::atomic<bool> fired_ = false;
    std::thread watchdog_;
};

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using SqlDescriptor = std::unique_ptr<XSQLDA, FreeDeleter>;

SqlDescriptor allocateDescriptor(short count) {
    const short n = count < 1 ? 1 : count;
    auto* raw = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (raw == nullptr)
        throw std::bad_alloc();
    raw->version = SQLDA_VERSION1;
    raw->sqln = n;
    return SqlDescriptor(raw);
}

int statementType(ISC_STATUS* status, StatementHandle& statement) {
    const char request[] = {isc_info_sql_stmt_type};
    char answer[16] = {};
    isc_dsql_sql_info(status, statement.get(), sizeof request, request, sizeof answer, answer);
    check(status);
    if (answer[0] != isc_info_sql_stmt_type)
        return 0;
    const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
    return static_cast<int>(isc_vax_integer(answer + 3, length));
}

// Output buffers, with every field coerced to a type we read: numbers to
// double (the client converts, scale included), everything else to text.
class OutputRow {
public:
    explicit OutputRow(XSQLDA* descriptor) : descriptor_(descriptor) {
        const auto count = static_cast<std::size_t>(descriptor->sqld);
        buffers_.resize(count);
        nullFlags_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            XSQLVAR& var = descriptor->sqlvar[i];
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

DatabaseError timeoutError(const DatabaseError& cause, std::chrono::milliseconds timeout) {
    return DatabaseError(std::string(cause.what()) + "\n-Command execution time-out of " +
                             std::to_string(timeout.count()) + " ms expired",
                         isc_cancelled);
}

ResultSet run(AttachmentHandle& attachment, const std::string& sql, TransactionHandle::Mode mode) {
    ISC_STATUS_ARRAY status{};
    TransactionHandle transaction(attachment, mode);
    StatementHandle statement(attachment);

    SqlDescriptor out = allocateDescriptor(1);
    isc_dsql_prepare(status, transaction.get(), statement.get(), 0, sql.c_str(), SQL_DIALECT_V6,
                     out.get());
    check(status);
    if (out->sqld > out->sqln) {
        out = allocateDescriptor(out->sqld);
        isc_dsql_describe(status, statement.get(), SQL_DIALECT_V6, out.get());
        check(status);
    }

    ResultSet result;
    for (short i = 0; i < out->sqld; ++i) {
        const XSQLVAR& var = out->sqlvar[i];
        result.fieldNames.emplace_back(var.aliasname,
                                       static_cast<std::size_t>(var.aliasname_length));
    }
    OutputRow row(out.get());

    if (statementType(status, statement) == isc_info_sql_stmt_exec_procedure) {
        isc_dsql_execute2(status, transaction.get(), statement.get(), SQL_DIALECT_V6, nullptr,
                          out->sqld > 0 ? out.get() : nullptr);
        check(status);
        if (out->sqld > 0)
            result.rows.push_back(row.values());
    } else {
        isc_dsql_execute(status, transaction.get(), statement.get(), SQL_DIALECT_V6, nullptr);
        check(status);
        if (out->sqld > 0) {
            while (isc_dsql_fetch(status, statement.get(), SQL_DIALECT_V6, out.get()) == 0)
                result.rows.push_back(row.values());
            if (status[1] != 0 && status[1] != 100)
                check(status);
        }
    }
    transaction.commit();
    return result;
}

} // namespace

ResultSet runStatement(AttachmentHandle& attachment, const std::string& sql,
                       std::chrono::milliseconds timeout, TransactionHandle::Mode mode) {
    CancelOnTimeout guard(attachment, timeout);
    try {
        ResultSet result = run(attachment, sql, mode);
        guard.finish();
        if (guard.fired())
            throw DatabaseError("operation was cancelled\n-Command execution time-out of " +
                                    std::to_string(timeout.count()) + " ms expired",
                                isc_cancelled);
        return result;
    } catch (const DatabaseError& error) {
        guard.finish();
        if (guard.fired())
            throw timeoutError(error, timeout);
        throw;
    }
}

} // namespace catalogue
