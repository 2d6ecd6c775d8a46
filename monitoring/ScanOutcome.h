#pragma once

namespace monitoring {

// How a scan ended, for its log line and the shop's metrics. FoundInCopy
// and NotFoundInCopy: answered from the local copy of the catalogue while
// the server could not be reached.
enum class ScanOutcome { Found, NotFound, ConnectionFailed, Failed, FoundInCopy, NotFoundInCopy };

} // namespace monitoring
