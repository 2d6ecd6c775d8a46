// The scan counters and their Prometheus text, and the file writer that
// keeps them on disk without ever holding up the thread that publishes.
#include "monitoring/MetricsFile.h"
#include "monitoring/ScanMetrics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using monitoring::ScanMetrics;
using monitoring::ScanOutcome;

namespace {

const ScanMetrics::Clock::time_point t0{std::chrono::seconds(1765800000)};

struct Scan {
    ScanOutcome outcome;
    double seconds;
    int at; // seconds after t0
};

struct CountingCase {
    const char* name;
    std::vector<Scan> scans;
    int connectionFailures;
    std::vector<std::string> lines; // each must be in the text
};

bool hasLine(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

ScanMetrics metricsOf(const CountingCase& c) {
    ScanMetrics m;
    m.version = "1.1.0";
    m.started = t0;
    for (const Scan& s : c.scans)
        m.recordScan(s.outcome, std::chrono::duration<double>(s.seconds),
                     t0 + std::chrono::seconds(s.at));
    for (int i = 0; i < c.connectionFailures; ++i)
        m.recordConnectionFailure();
    return m;
}

const CountingCase countingCases[] = {
    {"no scan yet",
     {},
     0,
     {R"(price_checker_scans_total{outcome="found"} 0)",
      R"(price_checker_scans_total{outcome="offline_copy"} 0)",
      "price_checker_last_scan_timestamp_seconds 0",
      "price_checker_last_success_timestamp_seconds 0",
      R"(price_checker_lookup_duration_seconds_bucket{le="+Inf"} 0)",
      "price_checker_lookup_duration_seconds_count 0",
      "price_checker_start_time_seconds 1765800000",
      R"(price_checker_build_info{version="1.1.0"} 1)"}},
    {"every outcome counted apart",
     {{ScanOutcome::Found, 0.01, 1},
      {ScanOutcome::Found, 0.01, 2},
      {ScanOutcome::NotFound, 0.01, 3},
      {ScanOutcome::Failed, 15, 4},
      {ScanOutcome::FoundInCopy, 0.01, 5}},
     1,
     {R"(price_checker_scans_total{outcome="found"} 2)",
      R"(price_checker_scans_total{outcome="not_found"} 1)",
      R"(price_checker_scans_total{outcome="error"} 1)",
      R"(price_checker_scans_total{outcome="offline_copy"} 1)",
      "price_checker_connection_failures_total 1"}},
    {"a failure after a success keeps the success's time",
     {{ScanOutcome::NotFound, 0.01, 10},
      {ScanOutcome::Failed, 0.01, 20},
      {ScanOutcome::FoundInCopy, 0.01, 30}},
     0,
     {"price_checker_last_scan_timestamp_seconds 1765800030",
      "price_checker_last_success_timestamp_seconds 1765800010"}},
    {"only failures: no success time",
     {{ScanOutcome::Failed, 3, 7}},
     1,
     {"price_checker_last_scan_timestamp_seconds 1765800007",
      "price_checker_last_success_timestamp_seconds 0"}},
    {"a bucket holds its upper bound; cumulative; beyond the last only in +Inf",
     {{ScanOutcome::Found, 0.025, 1},
      {ScanOutcome::Found, 0.0251, 1},
      {ScanOutcome::Found, 30, 1},
      {ScanOutcome::Found, 31.5, 1},
      {ScanOutcome::Found, -1, 1}},
     0,
     {R"(price_checker_lookup_duration_seconds_bucket{le="0.025"} 2)",
      R"(price_checker_lookup_duration_seconds_bucket{le="0.05"} 3)",
      R"(price_checker_lookup_duration_seconds_bucket{le="20"} 3)",
      R"(price_checker_lookup_duration_seconds_bucket{le="30"} 4)",
      R"(price_checker_lookup_duration_seconds_bucket{le="+Inf"} 5)",
      "price_checker_lookup_duration_seconds_count 5"}},
    {"the sum of lookup times",
     {{ScanOutcome::Found, 0.5, 1}, {ScanOutcome::NotFound, 0.25, 2}},
     0,
     {"price_checker_lookup_duration_seconds_sum 0.75",
      "price_checker_lookup_duration_seconds_count 2"}},
};

TEST(ScanMetrics, CountsAndRendersEachCase) {
    for (const CountingCase& c : countingCases) {
        const std::string text = prometheusText(metricsOf(c));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(hasLine(text, line)) << c.name << ": no line \"" << line << "\" in\n"
                                             << text;
    }
}

TEST(ScanMetrics, LabelValuesAreEscaped) {
    ScanMetrics m;
    m.version = "1.1 \"x\"\\\n";
    EXPECT_TRUE(
        hasLine(prometheusText(m), R"(price_checker_build_info{version="1.1 \"x\"\\\n"} 1)"))
        << prometheusText(m);
}

// The kiosk runs under the shop's locale: a decimal comma must not reach the file.
TEST(ScanMetrics, NumbersIgnoreTheLocale) {
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
        GTEST_SKIP() << "ru_RU.UTF-8 is not generated";
    const std::string text = prometheusText(metricsOf(countingCases[4]));
    const std::string sum = prometheusText(metricsOf(countingCases[5]));
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(hasLine(text, R"(price_checker_lookup_duration_seconds_bucket{le="0.025"} 2)"))
        << text;
    EXPECT_TRUE(hasLine(sum, "price_checker_lookup_duration_seconds_sum 0.75")) << sum;
}

// promtool, Prometheus's own checker, takes the text with every series filled.
TEST(ScanMetrics, PromtoolAcceptsTheText) {
    if (std::system("command -v promtool >/dev/null") != 0)
        GTEST_SKIP() << "promtool is not installed";
    char path[] = "/tmp/metrics-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(path) << prometheusText(metricsOf(countingCases[1]));
    const std::string command = std::string("promtool check metrics < ") + path + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr)
        said += buffer;
    const int status = pclose(out);
    std::remove(path);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "") << "promtool's lint";
}

// Longer than any of these tests takes: no rewrite of unchanged counts.
constexpr std::chrono::milliseconds noRefresh = std::chrono::hours(1);

// The writer's time, moved by the test alone. Its waits look again every
// millisecond: a move cannot notify the writer's own condition variable.
class TestClock final : public monitoring::MetricsFile::Clock {
public:
    time_point now() override {
        std::lock_guard lock(mutex_);
        seen_ = now_;
        return now_;
    }
    void wait(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
              std::optional<time_point>) override {
        {
            std::lock_guard guard(mutex_);
            waitsAtNow_ = seen_ == now_ ? waitsAtNow_ + 1 : 0;
            ++waits_;
            waited_.notify_all();
        }
        wake.wait_for(lock, 1ms);
    }
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
        waitsAtNow_ = 0;
    }
    // Until the writer has twice gone back to waiting since the call, after
    // looking at the time as it is now: what was due by now is done. The
    // bound only keeps a broken writer from hanging the test.
    bool settle() {
        std::unique_lock lock(mutex_);
        const std::uint64_t from = waits_;
        return waited_.wait_for(lock, 10s, [&] { return waits_ >= from + 2 && waitsAtNow_ >= 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable waited_;
    time_point now_{std::chrono::hours(1000)};
    time_point seen_{};
    std::uint64_t waits_ = 0;
    int waitsAtNow_ = 0;
};

class MetricsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/metrics-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir / "kiosk.prom";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Bounded wait for the file to hold `text`.
    bool waitFor(const std::string& text) {
        for (int i = 0; i < 1000; ++i) {
            if (read(file) == text)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    static ScanMetrics withScans(int found) {
        ScanMetrics m;
        m.version = "1.1.0";
        for (int i = 0; i < found; ++i)
            m.recordScan(ScanOutcome::Found, 0.01s, t0);
        return m;
    }
    static ino_t inode(const std::filesystem::path& path) {
        struct stat s {};
        return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
    }

    std::filesystem::path dir, file;
    std::vector<std::string> logged;
    std::mutex loggedMutex;
    monitoring::MetricsFile::Log log = [this](const std::string& line) {
        std::lock_guard lock(loggedMutex);
        logged.push_back(line);
    };
    std::size_t loggedCount() {
        std::lock_guard lock(loggedMutex);
        return logged.size();
    }
};

TEST_F(MetricsFileTest, ReplacedWholeAndOnlyWhenChanged) {
    ino_t first = 0;
    {
        monitoring::MetricsFile writer(file, 20ms, noRefresh, log);
        writer.publish(withScans(1));
        ASSERT_TRUE(waitFor(prometheusText(withScans(1))));
        first = inode(file);
        writer.publish(withScans(1)); // the same text
        std::this_thread::sleep_for(100ms);
        writer.publish(withScans(2));
        ASSERT_TRUE(waitFor(prometheusText(withScans(2))));
        EXPECT_NE(inode(file), first) << "written in place, not replaced by a rename";
        first = inode(file);
        writer.publish(withScans(2));
    }
    EXPECT_EQ(inode(file), first) << "rewritten with the same text";
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    EXPECT_EQ(loggedCount(), 0u);
}

TEST_F(MetricsFileTest, AtMostOncePerIntervalAndTheLastStateAtTheEnd) {
    {
        monitoring::MetricsFile writer(file, std::chrono::hours(1), noRefresh, log);
        writer.publish(withScans(1));
        ASSERT_TRUE(waitFor(prometheusText(withScans(1))));
        writer.publish(withScans(2));
        writer.publish(withScans(3));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(read(file), prometheusText(withScans(1))) << "written again within the interval";
    }
    EXPECT_EQ(read(file), prometheusText(withScans(3)));
}

// Counts that do not change are written again once a minute has passed
// since the last write, every minute, so that the file's age tells whether
// the kiosk runs; a change in between is written at once and the minute
// counts from it.
TEST_F(MetricsFileTest, RewrittenEveryRefreshWithUnchangedCounts) {
    TestClock clock;
    monitoring::MetricsFile writer(file, 5s, 60s, log, clock);
    writer.publish(withScans(1));
    ASSERT_TRUE(clock.settle());
    ASSERT_EQ(read(file), prometheusText(withScans(1)));
    // A new file each time (written beside, then renamed), so a new mtime.
    ino_t last = inode(file);
    const auto aMinuteLater = [&](const std::string& expected, const char* when) {
        clock.advance(59s);
        ASSERT_TRUE(clock.settle());
        EXPECT_EQ(inode(file), last) << "rewritten before the minute was up, " << when;
        clock.advance(1s);
        ASSERT_TRUE(clock.settle());
        EXPECT_NE(inode(file), last) << "not rewritten after a minute, " << when;
        EXPECT_EQ(read(file), expected) << when;
        last = inode(file);
    };
    for (const char* when : {"the first minute", "the second", "the third"})
        aMinuteLater(prometheusText(withScans(1)), when);

    clock.advance(30s);
    writer.publish(withScans(2));
    ASSERT_TRUE(clock.settle());
    EXPECT_EQ(read(file), prometheusText(withScans(2))) << "a change waited for the refresh";
    last = inode(file);
    aMinuteLater(prometheusText(withScans(2)), "after the change");
    EXPECT_EQ(loggedCount(), 0u);
}

// A hung disk (here: the temporary file is a FIFO nobody reads, so the
// writer's open blocks) must not slow publishing down.
TEST_F(MetricsFileTest, AHungWriteNeverBlocksPublish) {
    const std::string temporary = file.string() + ".tmp";
    ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
    monitoring::MetricsFile writer(file, 10ms, noRefresh, log);
    writer.publish(withScans(1));
    std::this_thread::sleep_for(200ms); // the writer is in open() by now
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i)
        writer.publish(withScans(i % 7));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 2s) << "publish waited for the disk";
    // Unblock the writer: read what it wrote into the FIFO.
    const int fd = ::open(temporary.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    EXPECT_EQ(got, prometheusText(withScans(1)));
}

TEST_F(MetricsFileTest, AFailureIsLoggedOnceUntilAWriteWorks) {
    const std::filesystem::path folder = dir / "gone";
    file = folder / "kiosk.prom";
    monitoring::MetricsFile writer(file, 10ms, noRefresh, log);
    const auto waitForLogged = [&](std::size_t n) {
        for (int i = 0; i < 1000 && loggedCount() < n; ++i)
            std::this_thread::sleep_for(10ms);
        return loggedCount() >= n;
    };
    for (int i = 1; i <= 5; ++i) {
        writer.publish(withScans(i));
        std::this_thread::sleep_for(50ms); // several tries each
    }
    ASSERT_TRUE(waitForLogged(1));
    EXPECT_EQ(loggedCount(), 1u) << logged.back();
    EXPECT_NE(logged[0].find("No such file or directory"), std::string::npos) << logged[0];
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(waitFor(prometheusText(withScans(5)))) << "not tried again";
    ASSERT_TRUE(waitForLogged(2));
    EXPECT_NE(logged[1].find("written again"), std::string::npos) << logged[1];
    std::filesystem::remove_all(folder);
    writer.publish(withScans(6));
    ASSERT_TRUE(waitForLogged(3));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(loggedCount(), 3u);
}

} // namespace
