#include "MetricsFile.h"

#include "platform/ReplaceFile.h"

namespace monitoring {
namespace {

class SteadyClock final : public MetricsFile::Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
              std::optional<time_point> until) override {
        if (until)
            wake.wait_until(lock, *until);
        else
            wake.wait(lock);
    }
};

} // namespace

MetricsFile::Clock& MetricsFile::steadyClock() {
    static SteadyClock clock;
    return clock;
}

MetricsFile::MetricsFile(std::filesystem::path file, std::chrono::milliseconds interval,
                         std::chrono::milliseconds refresh, Log log, Clock& clock)
    : file_(std::move(file)), interval_(interval), refresh_(refresh), log_(std::move(log)),
      clock_(clock), thread_([this] { run(); }) {}

MetricsFile::~MetricsFile() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MetricsFile::publish(const ScanMetrics& metrics) {
    {
        std::lock_guard lock(mutex_);
        pending_ = metrics;
    }
    wake_.notify_one();
}

void MetricsFile::run() {
    std::string written;                      // the text the file holds
    std::optional<Clock::time_point> lastTry; // the last write, whether it worked or not
    std::unique_lock lock(mutex_);
    for (;;) {
        // A change waits out the interval since the last write; the same
        // text, the refresh time.
        Clock::time_point now = clock_.now();
        while (!stopping_) {
            std::optional<Clock::time_point> due;
            if (pending_)
                due = lastTry ? *lastTry + interval_ : now;
            else if (!written.empty())
                due = *lastTry + refresh_;
            if (due && now >= *due)
                break;
            clock_.wait(wake_, lock, due);
            now = clock_.now();
        }
        if (stopping_ && !pending_)
            return;
        const bool refreshDue = lastTry && now >= *lastTry + refresh_;
        std::optional<ScanMetrics> metrics = std::move(pending_);
        pending_.reset();
        lock.unlock();
        std::string text = metrics ? prometheusText(*metrics) : written;
        bool ok = true;
        if (text != written || refreshDue) {
            ok = write(text);
            lastTry = clock_.now();
            if (ok)
                written = std::move(text);
        }
        lock.lock();
        if (!ok && metrics && !pending_)
            pending_ = std::move(metrics); // tried again after the interval
        if (stopping_ && !ok)
            return; // one try at the end, not a wait on a broken disk
    }
}

bool MetricsFile::write(const std::string& text) {
    if (const std::optional<std::string> failure = platform::replaceFileWhole(file_, text)) {
        if (!failing_)
            log_("cannot write the metrics file " + file_.string() + ": " + *failure +
                 " (said once, until a write works again)");
        failing_ = true;
        return false;
    }
    if (failing_)
        log_("the metrics file " + file_.string() + " is written again");
    failing_ = false;
    return true;
}

} // namespace monitoring
