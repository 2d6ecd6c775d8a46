#include "MetricsFile.h"

#include "ReplaceFile.h"

namespace monitoring {

MetricsFile::MetricsFile(std::filesystem::path file, std::chrono::milliseconds interval, Log log)
    : file_(std::move(file)), interval_(interval), log_(std::move(log)),
      thread_([this] { run(); }) {}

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
    std::string written; // the text the file holds
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_.has_value() || stopping_; });
        if (!pending_)
            return;
        ScanMetrics metrics = std::move(*pending_);
        pending_.reset();
        lock.unlock();
        std::string text = prometheusText(metrics);
        bool ok = true;
        if (text != written) {
            ok = write(text);
            if (ok)
                written = std::move(text);
        }
        lock.lock();
        if (!ok && !pending_)
            pending_ = std::move(metrics); // tried again after the interval
        if (stopping_) {
            if (!ok)
                return; // one try at the end, not a wait on a broken disk
            continue;
        }
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

bool MetricsFile::write(const std::string& text) {
    if (const std::optional<std::string> failure = replaceFileWhole(file_, text)) {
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
