// Times the kiosk's start against a bare full-screen Qt label: from just
// before the program is executed to the end of its first painted frame, which
// each program reports on the monotonic clock (app/PaintClock.h), and its peak
// resident memory by then. Starts alternate, each program first in turn; the
// platform plugin is the caller's (QT_QPA_PLATFORM, DISPLAY). More than one
// kiosk (an older build beside this one) are each compared with the floor.
//   start-benchmark [--runs N] FLOOR KIOSK [KIOSK...]
// A kiosk runs as a copy in a folder of its own, with bin/ settings there.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Start {
    double ms;      // exec to the first frame painted
    double peakMiB; // VmHWM when it was painted
};

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double statusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024.0;
    throw std::runtime_error("no " + field + " for process " + std::to_string(pid));
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) { // 2 s, the kiosk's own grace for a stop
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Runs the program until it reports its first frame; the report is a line on
// standard error with "painted at N ns".
Start startOnce(const fs::path& program) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const long long started = nowNs();
    const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(failed));
    }
    std::string text;
    long long painted = 0;
    // A start takes well under a second; 30 s is a program that will not paint.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (painted == 0 && std::chrono::steady_clock::now() < giveUp) {
        pollfd wait{out[0], POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (const auto at = text.find("painted at ");
            at != std::string::npos && text.find('\n', at) != std::string::npos)
            painted = std::stoll(text.substr(at + 11));
    }
    Start start{};
    if (painted != 0)
        start = {static_cast<double>(painted - started) / 1e6, statusMiB(pid, "VmHWM:")};
    end(pid);
    ::close(out[0]);
    if (painted == 0)
        throw std::runtime_error(path + " reported no painted frame:\n" + text);
    return start;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// A copy of the kiosk in a folder of its own, beside the settings it reads.
fs::path kioskCopy(const fs::path& kiosk, const fs::path& folder) {
    fs::create_directories(folder / "bin");
    const fs::path copy = folder / kiosk.filename();
    fs::copy_file(kiosk, copy, fs::copy_options::overwrite_existing);
    std::ofstream(folder / "bin" / "config.ini") << "[MAIN]\n";
    std::ofstream(folder / "bin" / "dbConnection.ini")
        << "[CONNECTION]\ndatabase=/var/lib/velmar-price-checker/catalogue.fdb\nuser_id=SYSDBA\n"
           "data_source=127.0.0.1\nport=3050\nProtocol=TCPIP\n";
    return copy;
}

} // namespace

int main(int argc, char** argv) try {
    int runs = 21;
    std::vector<fs::path> programs; // the floor first
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(3, std::atoi(argv[++i]));
        else
            programs.push_back(fs::absolute(argument));
    }
    if (programs.size() < 2) {
        std::fprintf(stderr, "Usage: start-benchmark [--runs N] FLOOR KIOSK [KIOSK...]\n");
        return 2;
    }
    const std::vector<fs::path> names = programs;
    const fs::path folder =
        fs::temp_directory_path() / ("start-benchmark-" + std::to_string(::getpid()));
    for (std::size_t k = 1; k < programs.size(); ++k)
        programs[k] = kioskCopy(programs[k], folder / std::to_string(k));
    ::setenv("QT_LOGGING_RULES", "kiosk.screen.debug=true", 1);

    const std::size_t n = programs.size();
    std::vector<std::vector<Start>> starts(n);
    for (const fs::path& program : programs)
        startOnce(program); // untimed: the files come into the page cache
    for (int run = 0; run < runs; ++run)
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t which = (static_cast<std::size_t>(run) + k) % n;
            starts[which].push_back(startOnce(programs[which]));
        }
    fs::remove_all(folder);

    std::vector<double> ms(n), peak(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> times, peaks;
        for (const Start& s : starts[k]) {
            times.push_back(s.ms);
            peaks.push_back(s.peakMiB);
        }
        ms[k] = quantile(times, 0.5);
        peak[k] = quantile(peaks, 0.5);
        std::printf("%s: exec to first frame %.1f / %.1f ms (median / p95), peak RSS %.1f MB\n",
                    names[k].c_str(), ms[k], quantile(times, 0.95), peak[k]);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    for (std::size_t k = 1; k < n; ++k)
        std::printf("| %s | %s | %.1f | %.1f | **%.2f** | %.1f | %.1f | **%.2f** | %d |\n",
                    platform != nullptr ? platform : "default", names[k].c_str(), ms[k], ms[0],
                    ms[k] / ms[0], peak[k], peak[0], peak[k] / peak[0], runs);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "start-benchmark: %s\n", error.what());
    return 1;
}
