#pragma once
// An XSQLDA of the client library, owned: the description of a statement's
// columns or parameters, with room for `count` of them.
#include "ClientHandles.h"

#include <ibase.h>

#include <string>

#include <cstdlib>
#include <memory>
#include <new>

namespace catalogue {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
using SqlDescriptor = std::unique_ptr<XSQLDA, FreeDeleter>;

inline SqlDescriptor allocateDescriptor(short count) {
    const short n = count < 1 ? 1 : count;
    auto* raw = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (raw == nullptr)
        throw std::bad_alloc();
    raw->version = SQLDA_VERSION1;
    raw->sqln = n;
    return SqlDescriptor(raw);
}

// Prepares `sql` in `transaction` and describes its output columns. Throws DatabaseError.
SqlDescriptor prepareDescribed(TransactionHandle& transaction, StatementHandle& statement,
                               const std::string& sql);

} // namespace catalogue
