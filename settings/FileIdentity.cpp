#include "FileBytes.h"

namespace settings {

bool FileIdentity::sameAsLast(const Seen& now) {
    const long long wallNow = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    const long long settleNs = std::chrono::nanoseconds(settle_).count();
    const bool settled = wallNow - now.modified > settleNs && wallNow - now.changed > settleNs;
    const bool same = settled && last_ == now;
    last_ = now;
    return same;
}

} // namespace settings
