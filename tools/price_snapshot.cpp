// price-snapshot: makes the kiosk's local copy of the catalogue. Reads the
// kiosk's settings, connects as the kiosk does, copies what the lookup reads
// into a new embedded database, checks it and only then puts it in place of
// the previous copy, so that a kiosk reading meanwhile sees one or the other.
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/DatabaseError.h"
#include "localcopy/LocalCopy.h"
#include "localcopy/NewCopyFile.h"
#include "platform/StopSignals.h"
#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsError.h"
#include "settings/SettingsPaths.h"

#include <iberror.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Also the status of --help and --version, which end the run without making a copy.
constexpr int exitCopyInPlace = 0;
constexpr int exitNoNewCopy = 1;
// Returned as well when the options are fine but neither --output nor config.ini names a path for
// the copy.
constexpr int exitBadUsage = 2;

const char* const usage =
    "Usage: price-snapshot [--settings DIR] [--output PATH]\n"
    "\n"
    "Copies the catalogue the price-checker kiosk reads into a local file that\n"
    "the kiosk answers from while the server cannot be reached.\n"
    "\n"
    "  --settings DIR   read config.ini and dbConnection.ini from DIR instead of\n"
    "                   the bin/ folder beside this program\n"
    "  --output PATH    put the copy at PATH instead of config.ini's offline_snapshot\n"
    "  --version        print the version\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 when a new copy is in place, 1 when none could be made (the\n"
    "previous copy stays), 2 on bad usage. Stopped by SIGTERM, SIGINT or SIGHUP,\n"
    "it removes the unfinished copy and ends killed by that signal.\n";

// Between the stop thread and the main thread: whether a stop signal came,
// and the unfinished copy's name while there is one for the stop thread to
// remove. The main thread creates the file and puts it in place under the
// mutex, so neither happens on the far side of a stop.
struct Stopping {
    std::mutex mutex;
    std::stop_source source;
    int signal = 0;
    fs::path unfinished;
    bool inPlace = false;
};
// Never destroyed: a signal can come while the program exits, and the stop
// thread must not meet a stop source and a mutex that exit() has freed.
Stopping& stopping = *new Stopping;
// Time for the copy to reach its next row and let the server go; the file is
// removed at the signal already, so a step that takes longer loses nothing.
constexpr std::chrono::milliseconds stopGrace{2000};

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "SIGTERM";
    }
}

// On the stop thread.
void stopCopy(int signal) {
    std::lock_guard lock(stopping.mutex);
    stopping.signal = signal;
    stopping.source.request_stop();
    if (stopping.inPlace)
        return; // too late to stop: the new copy is the copy
    std::string removed;
    std::error_code error;
    // The engine may hold it open: the name goes now, its space with the process.
    if (!stopping.unfinished.empty() && fs::remove(stopping.unfinished, error))
        removed = "; removed " + stopping.unfinished.string();
    std::cerr << "price-snapshot: no new copy, the previous one stays: stopped by "
              << signalName(signal) << removed << std::endl;
}

// Decimal megabytes, not 1024-based: 12,345,678 bytes gives "12.3 MB".
std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    platform::takeStopSignals(stopCopy, stopGrace);
    fs::path settingsDir = settings::settingsFolder();
    fs::path output;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return exitCopyInPlace;
        } else if (argument == "--version") {
            std::cout << "price-snapshot " << KIOSK_VERSION << "\n";
            return exitCopyInPlace;
        } else if (argument == "--settings" && i + 1 < argc) {
            settingsDir = argv[++i];
        } else if (argument == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else {
            std::cerr << "price-snapshot: unknown or incomplete option '" << argument << "'\n"
                      << usage;
            return exitBadUsage;
        }
    }
    if (output.empty())
        output = settings::readDisplaySettings(settingsDir / settings::configIniName).localCopy;
    if (output.empty()) {
        std::cerr << "price-snapshot: offline_snapshot is not set in "
                  << (settingsDir / settings::configIniName).string() << " and no --output given\n";
        return exitBadUsage;
    }
    output = fs::absolute(output);
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    auto progress = [&](const std::string& step) {
        if (terminal)
            std::cout << "price-snapshot: " << step << std::endl;
    };

    // What killed runs left: removed, and said, in the journal as well.
    for (const catalogue::LeftNewCopy& left : catalogue::removeAbandonedNewCopies(output)) {
        using Outcome = catalogue::LeftNewCopy::Outcome;
        std::cerr << "price-snapshot: " << left.path.string()
                  << (left.outcome == Outcome::Removed
                          ? " removed (" + megabytes(left.bytes) + "), left by a run that has ended"
                      : left.outcome == Outcome::Held ? " left alone: a running copy holds it"
                                                      : " left alone: " + left.reason)
                  << "\n";
    }

    // Beside the copy, so that the rename that puts it in place is atomic;
    // named by this run, so that a second run at the same time (the timer and
    // an admin) cannot take it for its own.
    std::optional<catalogue::NewCopyFile> fresh;
    const auto started = std::chrono::steady_clock::now();
    try {
        {
            std::lock_guard lock(stopping.mutex);
            if (stopping.source.stop_requested())
                throw catalogue::DatabaseError("The copy was stopped", isc_cancelled);
            fresh.emplace(output);
            stopping.unfinished = fresh->path();
        }
        const settings::MemIniFile ini(settingsDir / settings::dbConnectionIniName);
        catalogue::Connection server;
        catalogue::configureConnection(server, ini);
        progress("connecting to " + settings::shownValue(server.databaseName()));
        server.open();
        const catalogue::LocalCopyInfo made =
            catalogue::makeLocalCopy(server, fresh->path(), progress, stopping.source.get_token());
        server.close();

        progress("checking the new copy");
        if (const auto problem = catalogue::localCopyFileProblem(fresh->path()))
            throw catalogue::DatabaseError("The new copy " + *problem, 0);
        const catalogue::LocalCopyInfo read = catalogue::readLocalCopyInfo(fresh->path(), true);
        for (std::size_t i = 0; i < made.tables.size(); ++i)
            if (i >= read.tables.size() || read.tables[i].rows != made.tables[i].rows)
                throw catalogue::DatabaseError("The new copy does not hold the rows copied into "
                                               "it: " +
                                                   made.tables[i].name,
                                               0);
        {
            std::lock_guard lock(stopping.mutex);
            if (stopping.source.stop_requested())
                throw catalogue::DatabaseError("The copy was stopped", isc_cancelled);
            fresh->putInPlace();
            stopping.inPlace = true;
        }

        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", seconds);
        std::string counts;
        for (const catalogue::CopiedTable& table : made.tables)
            counts += (counts.empty() ? "" : ", ") + table.name + " " + std::to_string(table.rows);
        std::cerr << "price-snapshot: new copy of " << made.source << " in place at "
                  << output.string() << " (" << counts << "; " << megabytes(fs::file_size(output))
                  << ", " << took << ")\n";
        return exitCopyInPlace;
    } catch (const std::exception& error) {
        fresh.reset(); // removes it
        {
            std::lock_guard lock(stopping.mutex);
            if (stopping.source.stop_requested()) // the stop thread has said so
                platform::endByStopSignal(stopping.signal);
        }
        std::string message = error.what();
        for (std::size_t at = 0; (at = message.find('\n', at)) != std::string::npos;)
            message.replace(at, 1, " | ");
        std::cerr << "price-snapshot: no new copy, the previous one stays: " << message << "\n";
        return exitNoNewCopy;
    }
}
