#pragma once
// Writes the scan counters to a file for the shop's monitoring to collect,
// on a thread of its own: publish() only swaps a copy under a lock, so a
// slow, full, read-only or hung disk never holds up a scan. The file is
// replaced whole (a temporary file beside it, then a rename, so a reader
// never sees half of it), at most once per interval when its text changed,
// and with the same text once the refresh time has passed without a write:
// the file's age tells the monitoring whether the kiosk still runs. A
// failure is logged once, and again only after a write worked.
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

    // The writer's time. The kiosk's is the steady clock; a test's moves
    // when the test says.
    class Clock {
    public:
        using time_point = std::chrono::steady_clock::time_point;
        virtual ~Clock() = default;
        virtual time_point now() = 0;
        // Returns once `wake` is notified, by `until` at the latest (none: no
        // limit), or earlier for no reason; the caller looks again.
        virtual void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                          std::optional<time_point> until) = 0;
    };
    static Clock& steadyClock();

    // `clock` must outlive the writer.
    MetricsFile(std::filesystem::path file, std::chrono::milliseconds interval,
                std::chrono::milliseconds refresh, Log log, Clock& clock = steadyClock());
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
    const std::chrono::milliseconds refresh_;
    const Log log_;
    Clock& clock_;
    bool failing_ = false; // the writer's own
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<ScanMetrics> pending_; // guarded by mutex_
    bool stopping_ = false;              // guarded by mutex_
    std::thread thread_;                 // last: started when the rest exists
};

} // namespace monitoring
