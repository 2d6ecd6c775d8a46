#include "MetricsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const std::filesystem::path temporary = file_.string() + ".tmp";
    const auto fail = [&](const std::string& step) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (!failing_)
            log_("cannot write the metrics file " + file_.string() + ": " + step + ": " +
                 std::strerror(error) + " (said once, until a write works again)");
        failing_ = true;
        return false;
    };
    // No following a link someone else put in the folder.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("create " + temporary.string());
    // Readable by the collector whatever the kiosk's umask.
    ::fchmod(fd, 0644);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return fail("write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return fail("write");
    if (::rename(temporary.c_str(), file_.c_str()) != 0)
        return fail("rename to " + file_.string());
    if (failing_)
        log_("the metrics file " + file_.string() + " is written again");
    failing_ = false;
    return true;
}

} // namespace monitoring
