#include "ScanMetrics.h"

#include <algorithm>
#include <charconv>

namespace monitoring {
namespace {

constexpr const char* resultLabels[scanResultCount] = {"found", "not_found", "error",
                                                       "offline_copy"};

// Always with a decimal point: the kiosk runs under the shop's locale,
// where printf would write "0,5".
std::string number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("NaN");
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

double seconds(std::optional<ScanMetrics::Clock::time_point> at) {
    if (!at)
        return 0;
    return std::chrono::duration<double>(at->time_since_epoch()).count();
}

std::string labelValue(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

void header(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

} // namespace

std::size_t resultLabelIndex(ScanOutcome outcome) {
    switch (outcome) {
    case ScanOutcome::Found:
        return 0;
    case ScanOutcome::NotFound:
        return 1;
    case ScanOutcome::FoundInCopy:
    case ScanOutcome::NotFoundInCopy:
        return 3;
    case ScanOutcome::ConnectionFailed:
    case ScanOutcome::Failed:
        break;
    }
    return 2;
}

void ScanMetrics::recordScan(ScanOutcome outcome, std::chrono::duration<double> lookupTime,
                             Clock::time_point at) {
    ++scans[resultLabelIndex(outcome)];
    lastScan = at;
    if (outcome == ScanOutcome::Found || outcome == ScanOutcome::NotFound)
        lastSuccess = at;
    const double s = std::max(0.0, lookupTime.count());
    const auto bucket = std::ranges::lower_bound(bucketBounds, s) - bucketBounds.begin();
    if (bucket < static_cast<std::ptrdiff_t>(buckets.size()))
        ++buckets[static_cast<std::size_t>(bucket)];
    ++lookups;
    lookupSeconds += s;
}

std::string prometheusText(const ScanMetrics& m) {
    std::string out;
    header(out, "price_checker_scans_total", "counter",
           "Scans by outcome: found, not_found, error (server, settings or statement failed), "
           "offline_copy (answered from the local copy).");
    for (std::size_t i = 0; i < scanResultCount; ++i)
        out += std::string("price_checker_scans_total{outcome=\"") + resultLabels[i] + "\"} " +
               number(m.scans[i]) + '\n';
    header(out, "price_checker_connection_failures_total", "counter",
           "Connections to the catalogue that failed.");
    out += "price_checker_connection_failures_total " + number(m.connectionFailures) + '\n';
    header(out, "price_checker_last_scan_timestamp_seconds", "gauge",
           "When the last scan ended, 0 before the first.");
    out += "price_checker_last_scan_timestamp_seconds " + number(seconds(m.lastScan)) + '\n';
    header(out, "price_checker_last_success_timestamp_seconds", "gauge",
           "When the catalogue last answered a scan (found or not found), 0 before the first.");
    out += "price_checker_last_success_timestamp_seconds " + number(seconds(m.lastSuccess)) + '\n';
    header(out, "price_checker_lookup_duration_seconds", "histogram",
           "Time from the scan's Enter to its outcome.");
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < ScanMetrics::bucketBounds.size(); ++i) {
        cumulative += m.buckets[i];
        out += "price_checker_lookup_duration_seconds_bucket{le=\"" +
               number(ScanMetrics::bucketBounds[i]) + "\"} " + number(cumulative) + '\n';
    }
    out += "price_checker_lookup_duration_seconds_bucket{le=\"+Inf\"} " + number(m.lookups) + '\n';
    out += "price_checker_lookup_duration_seconds_sum " + number(m.lookupSeconds) + '\n';
    out += "price_checker_lookup_duration_seconds_count " + number(m.lookups) + '\n';
    header(out, "price_checker_start_time_seconds", "gauge", "When the kiosk started.");
    out += "price_checker_start_time_seconds " + number(seconds(m.started)) + '\n';
    header(out, "price_checker_build_info", "gauge", "The kiosk's version.");
    out += "price_checker_build_info{version=\"" + labelValue(m.version) + "\"} 1\n";
    return out;
}

} // namespace monitoring
