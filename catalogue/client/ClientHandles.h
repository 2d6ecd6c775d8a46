#pragma once
// Owners of the client library's handles. A successful detach, commit or
// free releases the handle; the destructors do the same on every other path
// and swallow errors, since they run while an error is already on its way.
#include <ibase.h>

#include <string>
#include <utility>

namespace catalogue {

class AttachmentHandle {
public:
    AttachmentHandle() = default;
    AttachmentHandle(AttachmentHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, 0)) {}
    AttachmentHandle& operator=(AttachmentHandle&& other) noexcept;
    AttachmentHandle(const AttachmentHandle&) = delete;
    AttachmentHandle& operator=(const AttachmentHandle&) = delete;
    ~AttachmentHandle() { release(); }

    static AttachmentHandle attach(const std::string& databaseName, const std::string& dpb);
    static AttachmentHandle create(const std::string& databaseName, const std::string& dpb);

    explicit operator bool() const noexcept { return handle_ != 0; }
    isc_db_handle* get() noexcept { return &handle_; }

    void detach();           // throws; the handle is gone afterwards either way
    void drop();             // drops the database; throws
    void release() noexcept; // detach, ignoring errors

    // Attachments the process holds at this moment, on any thread.
    static int openCount() noexcept;

private:
    void forget() noexcept; // after the handle is gone

    isc_db_handle handle_ = 0;
};

class TransactionHandle {
public:
    // ReadOnlySnapshot: one stable view of every table for as long as it lives.
    enum class Mode { ReadOnly, ReadWrite, ReadOnlySnapshot };
    TransactionHandle(AttachmentHandle& attachment, Mode mode);
    TransactionHandle(const TransactionHandle&) = delete;
    TransactionHandle& operator=(const TransactionHandle&) = delete;
    ~TransactionHandle(); // rolls back when not committed

    isc_tr_handle* get() noexcept { return &handle_; }
    void commit();

private:
    isc_tr_handle handle_ = 0;
};

class StatementHandle {
public:
    explicit StatementHandle(AttachmentHandle& attachment);
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    ~StatementHandle();

    isc_stmt_handle* get() noexcept { return &handle_; }

private:
    isc_stmt_handle handle_ = 0;
};

} // namespace catalogue
