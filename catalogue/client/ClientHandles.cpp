/*
 * Attaches to databases and starts transactions and statements through the client library, with an
 * object owning the handle and giving it back when it dies. Calls that may throw pass their status
 * vector to check(); the destructors and release() leave theirs unread. A process-wide atomic
 * counts open attachments: attach() and create() raise it after success, and forget() lowers it
 * once a handle is gone. Transactions and statements are started on an attachment, which has to
 * outlive them.
 */
#include "ClientHandles.h"

#include "ClientLibrary.h"
#include "DatabaseError.h"

#include <atomic>
#include <string_view>

namespace catalogue {
namespace {
std::atomic<int> openAttachments{0};
} // namespace

int AttachmentHandle::openCount() noexcept {
    return openAttachments.load();
}

// Must run once per counted attachment; a second call would take the count below the attachments
// still open.
void AttachmentHandle::forget() noexcept {
    handle_ = 0;
    --openAttachments;
}

// The count does not change for the moved handle: `other` is left at 0 and releases nothing later.
// Without the self-check, release() would detach the very handle being kept.
AttachmentHandle& AttachmentHandle::operator=(AttachmentHandle&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

AttachmentHandle AttachmentHandle::attach(const std::string& databaseName, const std::string& dpb) {
    ISC_STATUS_ARRAY status{};
    AttachmentHandle attachment;
    client().isc_attach_database(status, static_cast<short>(databaseName.size()),
                                 databaseName.c_str(), &attachment.handle_,
                                 static_cast<short>(dpb.size()), dpb.data());
    check(status);
    // Counted after check(): when the attach fails the handle is still 0, and the destructor's
    // release() returns before lowering the count.
    ++openAttachments;
    return attachment;
}

AttachmentHandle AttachmentHandle::create(const std::string& databaseName, const std::string& dpb) {
    ISC_STATUS_ARRAY status{};
    AttachmentHandle attachment;
    client().isc_create_database(status, static_cast<unsigned short>(databaseName.size()),
                                 databaseName.c_str(), &attachment.handle_,
                                 static_cast<short>(dpb.size()), dpb.data(), SQL_DIALECT_V6);
    check(status);
    ++openAttachments;
    return attachment;
}

void AttachmentHandle::detach() {
    if (handle_ == 0)
        return;
    ISC_STATUS_ARRAY status{};
    client().isc_detach_database(status, &handle_);
    // On a lost link the client cannot detach cleanly but has dropped the
    // handle all the same; never try twice.
    forget();
    check(status);
}

void AttachmentHandle::drop() {
    ISC_STATUS_ARRAY status{};
    client().isc_drop_database(status, &handle_);
    // A failed drop throws before forget(), so the handle stays counted and the destructor still
    // tries to detach it.
    check(status);
    forget();
}

void AttachmentHandle::release() noexcept {
    if (handle_ == 0)
        return;
    ISC_STATUS_ARRAY status{};
    client().isc_detach_database(status, &handle_);
    forget();
}

TransactionHandle::TransactionHandle(AttachmentHandle& attachment, Mode mode) {
    // With rec_version a read gets the last committed version of a row that another transaction is
    // changing.
    static const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_nowait};
    static const char readWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                     isc_tpb_wait};
    static const char snapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency,
                                    isc_tpb_nowait};
    // Lengths come from sizeof, since the blocks are raw bytes without a closing NUL.
    const std::string_view tpb =
        mode == Mode::ReadOnly    ? std::string_view(readOnly, sizeof readOnly)
        : mode == Mode::ReadWrite ? std::string_view(readWrite, sizeof readWrite)
                                  : std::string_view(snapshot, sizeof snapshot);
    ISC_STATUS_ARRAY status{};
    client().isc_start_transaction(status, &handle_, 1, attachment.get(),
                                   static_cast<unsigned short>(tpb.size()), tpb.data());
    check(status);
}

TransactionHandle::~TransactionHandle() {
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status{};
        client().isc_rollback_transaction(status, &handle_);
    }
}

void TransactionHandle::commit() {
    ISC_STATUS_ARRAY status{};
    client().isc_commit_transaction(status, &handle_);
    // A failed commit throws before the handle is cleared, which leaves the destructor to roll the
    // transaction back.
    check(status);
    handle_ = 0;
}

StatementHandle::StatementHandle(AttachmentHandle& attachment) {
    ISC_STATUS_ARRAY status{};
    client().isc_dsql_allocate_statement(status, attachment.get(), &handle_);
    check(status);
}

StatementHandle::~StatementHandle() {
    if (handle_ != 0) {
        ISC_STATUS_ARRAY status{};
        client().isc_dsql_free_statement(status, &handle_, DSQL_drop);
    }
}

} // namespace catalogue
