#pragma once
// The kiosk's counters for the shop's monitoring, and their text in
// Prometheus's exposition format (as node_exporter's textfile collector
// reads it). Plain values: the window's thread counts, the metrics file's
// thread renders a copy.
#include "ScanOutcome.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace monitoring {

// The scans counter's outcome label: found, not_found, error (the server,
// the settings or the statement failed) and offline_copy (answered from
// the local copy, found or not).
inline constexpr std::size_t scanResultCount = 4;
std::size_t resultLabelIndex(ScanOutcome outcome);

struct ScanMetrics {
    using Clock = std::chrono::system_clock;
    // Upper bounds of the lookup-time histogram, in seconds: a lookup takes
    // about 10 ms on a healthy network, and up to 30 s when it runs into
    // its bounds.
    static constexpr std::array<double, 11> bucketBounds{0.025, 0.05, 0.1, 0.25, 0.5, 1,
                                                         2.5,   5,    10,  20,   30};

    std::string version;
    Clock::time_point started;
    std::array<std::uint64_t, scanResultCount> scans{}; // by resultLabelIndex
    std::uint64_t connectionFailures = 0;
    std::optional<Clock::time_point> lastScan;
    std::optional<Clock::time_point> lastSuccess; // found or not found: the catalogue answered
    std::array<std::uint64_t, bucketBounds.size()> buckets{}; // per bucket, not cumulative
    std::uint64_t lookups = 0;
    double lookupSeconds = 0;

    void recordScan(ScanOutcome outcome, std::chrono::duration<double> lookupTime,
                    Clock::time_point at);
    void recordConnectionFailure() { ++connectionFailures; }
};

std::string prometheusText(const ScanMetrics& metrics);

} // namespace monitoring
