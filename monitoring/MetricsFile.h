#pragma once
// Writes the scan counters to a file for the shop's monitoring to collect,
// on a thread of its own: publish() only swaps a copy under a lock, so a
// slow, full, read-only or hung disk never holds up a scan. The file is
// replaced whole (a temporary file beside it, then a rename, so a reader
// never sees half of it), at most once per interval and only when its text
// changed. A failure is logged once, and again only after a write worked.
#include "ScanMetrics.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace monitoring {

class MetricsFile {
public:
    using Log = std::function<void(const std::string&)>; // called on the writer's thread

    MetricsFile(std::filesystem::path file, std::chrono::milliseconds interval, Log log);
    // Writes what was published last, then ends the thread. A write hung on
    // the disk holds this up: the kiosk's stop grace ends the process then.
    ~MetricsFile();
    MetricsFile(const MetricsFile&) = delete;
    MetricsFile& operator=(const MetricsFile&) = delete;

    void publish(const ScanMetrics& metrics);

private:
    void run();
    bool write(const std::string& text);

    const std::filesystem::path file_;
    const std::chrono::milliseconds interval_;
    const Log log_;
    bool failing_ = false; // the writer's own
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ScanMetrics> pending_; // guarded by mutex_
    bool stopping_ = false;              // guarded by mutex_
    std::thread thread_;                 // last: started when the rest exists
};

} // namespace monitoring
