// Times one kiosk scan against catalogues of several sizes, over loopback and
// embedded: attach, the lookup statement (the original one and the
// barcode-first one), detach; beside it a floor, a bare client-library
// program running the barcode-first statement. Then a whole lookup through our
// code with connection_timeout set against that floor over loopback. Then
// keep_connection=1 against bare kept-open floors (the statement's text each
// scan, and prepared once), the server's CPU per lookup in both modes, and
// price-lookup as a whole. Run through scripts/benchmark.sh (it starts the server).
#include "BenchmarkSupport.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/DatabaseError.h"
#include "localcopy/LocalCopy.h"
#include "support/TestCatalogue.h"

#include <ibase.h>
#include <iberror.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace catalogue;
using namespace bench;

namespace {

struct Options {
    std::vector<int> sizes{3000, 100000};
    int rounds = 21;
    // A statement that reads the whole catalogue stops after this much time
    // (at least five rounds): a million items take seconds a scan.
    double budgetMs = 60000;
    fs::path keep = "benchmark-catalogues";
    fs::path priceLookup; // given: measure the local copy instead, with this price-lookup
};

struct ScanTimes {
    Samples attach, statement, detach, scan;
    int timedOut = 0; // scans the kiosk would have lost to the command time-out
};

std::size_t bareScan(const BareTarget& target, const std::string& sql, ScanTimes& times) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const auto started = Clock::now();
    times.attach.add(timeMs([&] { db = bareAttach(target); }));
    std::size_t rows = 0;
    times.statement.add(timeMs([&] { rows = bareStatement(db, sql); }));
    times.detach.add(timeMs([&] {
        if (isc_detach_database(status, &db))
            fail(status);
    }));
    times.scan.add(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    return rows;
}

// Bare lookups of the codes on standard input, one a line, connecting for
// each or on one attachment with the statement prepared once: the floor for
// counting system calls beside price-lookup's.
int bareLookups(const std::string& iniPath, bool preparedOnce) {
    std::ifstream file(iniPath);
    const std::string ini((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const BareTarget target = bareTarget(ini);
    std::optional<BareKept> kept;
    if (preparedOnce)
        kept.emplace(target, statementText(parameterStatementLines({.priceType = 1,
                                                                    .currencyName = "сум",
                                                                    .separators = {" ", ","},
                                                                    .barcodeFirst = true,
                                                                    .prepared = true})));
    ScanTimes times;
    for (std::string code; std::getline(std::cin, code);) {
        const std::size_t rows =
            preparedOnce
                ? kept->prepared(code)
                : bareScan(target, statementText(barcodeFirstStatementLines(1, LookupCode(code))),
                           times);
        std::printf("%s: %zu\n", code.c_str(), rows);
    }
    return 0;
}

// --- our scan ---------------------------------------------------------------

void ourScan(const std::string& ini, const LookupSettings& settings, const std::string& code,
             ScanTimes& times) {
    Connection connection;
    Query query;
    const auto started = Clock::now();
    configureConnection(connection, settings::MemIniFile::fromBytes(ini));
    times.attach.add(timeMs([&] { connection.open(); }));
    times.statement.add(timeMs([&] {
        try {
            if (!lookupBarcode(query, connection, settings, LookupCode(code)))
                throw std::runtime_error("benchmark code " + code + " not found");
        } catch (const DatabaseError& error) {
            if (error.code() != isc_cancelled)
                throw;
            ++times.timedOut; // counted at the time it took
        }
    }));
    times.detach.add(timeMs([&] { connection.close(); }));
    times.scan.add(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
}

void printRow(const char* where, int items, const char* statement, const ScanTimes& t) {
    const std::string lost =
        t.timedOut > 0 ? ", " + std::to_string(t.timedOut) + " timed out" : std::string();
    std::printf("| %d | %s | %s | %s | %s | %s | **%s** | %zu%s |\n", items, where, statement,
                t.attach.text().c_str(), t.statement.text().c_str(), t.detach.text().c_str(),
                t.scan.text().c_str(), t.scan.values.size(), lost.c_str());
    std::fflush(stdout);
}

struct SizeResult {
    int items;
    double barcodeFirstLoopback;
    double floorLoopback;
};

SizeResult measure(const char* where, const std::string& ini, int items, const Options& options) {
    const NumberSeparators separators{" ", ","};
    ScanTimes original, barcodeFirst, floor, warmUp;
    // One untimed scan each: the first attach after a while loads what the
    // following ones find ready.
    ourScan(ini, {1, "сум", separators, false}, codeFor(items, -1), warmUp);
    const BareTarget target = bareTarget(ini);
    bareScan(target, statementText(barcodeFirstStatementLines(1, LookupCode(codeFor(items, -1)))),
             warmUp);
    const Clock::time_point originalStart = Clock::now();
    for (int round = 0; round < options.rounds; ++round) {
        ourScan(ini, {1, "сум", separators, false}, codeFor(items, round), original);
        if (round >= 4 &&
            std::chrono::duration<double, std::milli>(Clock::now() - originalStart).count() >
                options.budgetMs)
            break;
    }
    printRow(where, items, "original", original);
    for (int round = 0; round < options.rounds; ++round) {
        const std::string code = codeFor(items, round);
        // Alternating, so that a busy moment of the machine hits both.
        ourScan(ini, {1, "сум", separators, true}, code, barcodeFirst);
        if (bareScan(target, statementText(barcodeFirstStatementLines(1, LookupCode(code))),
                     floor) != 1)
            throw std::runtime_error("floor did not find " + code);
    }
    printRow(where, items, "barcode-first", barcodeFirst);
    printRow(where, items, "floor: bare client, barcode-first", floor);
    return {items, barcodeFirst.scan.median(), floor.scan.median()};
}

// A whole lookup with connection_timeout set, as a kiosk configured against
// a host gone off the network would run it: ours against the bare floor.
void compareWholeLookup(const std::string& ini, int items, const Options& options) {
    const NumberSeparators separators{" ", ","};
    const std::string withTimeout = testing_support::replaceLine(ini, "connection_timeout", "10");
    const BareTarget target = bareTarget(withTimeout);
    ScanTimes ours, floor;
    // Many rounds: on a shared machine a login's time varies more than ours adds to it.
    for (int round = 0; round < options.rounds * 10; ++round) {
        const std::string code = codeFor(items, round);
        const std::string sql = statementText(barcodeFirstStatementLines(1, LookupCode(code)));
        if (round % 2 == 0) {
            ourScan(withTimeout, {1, "сум", separators, true}, code, ours);
            bareScan(target, sql, floor);
        } else {
            bareScan(target, sql, floor);
            ourScan(withTimeout, {1, "сум", separators, true}, code, ours);
        }
    }
    std::printf("| %d | %s | %s | %.2f |\n", items, ours.scan.text().c_str(),
                floor.scan.text().c_str(), ours.scan.median() / floor.scan.median());
}

// --- kept open ----------------------------------------------------------------

// Per scan with keep_connection against the kept-open floors, and connect per
// scan against its floor, interleaved round by round.
struct KeptResult {
    Samples oursKept, oursChecked, bareLiteral, barePrepared, oursPerScan, barePerScan;
};

// Both modes of ours and the floors, on one catalogue.
struct KeptSetup {
    explicit KeptSetup(const std::string& ini)
        : ini(ini), target(bareTarget(ini)),
          bare(target, statementText(parameterStatementLines(kept))) {}
    // dbConnection.ini is read before every scan, as at the kiosk. `checked`:
    // as a scan after a pause, when the kept link is asked first whether it lives.
    void oursKept(const std::string& code, bool checked = false) {
        connectForScan(ours, settings::MemIniFile::fromBytes(ini), true,
                       checked ? std::chrono::milliseconds::zero() : Connection::idleCheckAfter);
        if (!lookupBarcode(query, ours, kept, LookupCode(code)))
            throw std::runtime_error("benchmark code " + code + " not found");
    }

    const std::string ini;
    const BareTarget target;
    const LookupSettings kept{.priceType = 1,
                              .currencyName = "сум",
                              .separators = {" ", ","},
                              .barcodeFirst = true,
                              .prepared = true};
    const LookupSettings perScan{
        .priceType = 1, .currencyName = "сум", .separators = {" ", ","}, .barcodeFirst = true};
    Connection ours;
    Query query;
    BareKept bare;
};

KeptResult compareKept(const std::string& ini, int items, const Options& options) {
    KeptSetup k(ini);
    KeptResult r;
    k.oursKept(codeFor(items, -1));
    for (int round = 0; round < options.rounds * 5; ++round) {
        const std::string code = codeFor(items, round);
        const std::string sql = statementText(barcodeFirstStatementLines(1, LookupCode(code)));
        // Each goes first in turn: the one after a scan on another attachment
        // finds the server's caches and threads less ready.
        const std::function<void()> kinds[] = {
            [&] { r.oursKept.add(timeMs([&] { k.oursKept(code); })); },
            [&] { r.oursChecked.add(timeMs([&] { k.oursKept(code, true); })); },
            [&] { r.bareLiteral.add(timeMs([&] { k.bare.literal(sql); })); },
            [&] {
                r.barePrepared.add(timeMs([&] {
                    if (k.bare.prepared(code) != 1)
                        throw std::runtime_error("floor did not find " + code);
                }));
            },
        };
        for (int k = 0; k < 4; ++k)
            kinds[(round + k) % 4]();
        {
            ScanTimes ourTimes, floorTimes;
            if (round % 2 == 0)
                ourScan(ini, k.perScan, code, ourTimes);
            bareScan(k.target, sql, floorTimes);
            if (round % 2 == 1)
                ourScan(ini, k.perScan, code, ourTimes);
            r.oursPerScan.add(ourTimes.scan.values.front());
            r.barePerScan.add(floorTimes.scan.values.front());
        }
    }
    return r;
}

// The server's CPU time so far, in ms: utime + stime of its processes.
double serverCpuMs() {
    double ticks = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!(comm >> name) || name != "firebird")
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::stod(field);
    }
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Server CPU per lookup: the least of three blocks of `n` lookups, so that a
// neighbour's work on the shared server counts as little as it can.
double serverCpuPerLookup(int n, const std::function<void(int)>& lookup) {
    double least = 1e300;
    for (int block = 0; block < 3; ++block) {
        const double before = serverCpuMs();
        for (int i = 0; i < n; ++i)
            lookup(block * n + i);
        least = std::min(least, (serverCpuMs() - before) / n);
    }
    return least;
}

void serverCpu(const std::string& ini, int items) {
    KeptSetup k(ini);
    ScanTimes unused;
    const int cores = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    const struct {
        const char* name;
        int n;
        std::function<void(int)> lookup;
    } kinds[] = {
        {"ours, connect per scan", 100,
         [&](int i) { ourScan(ini, k.perScan, codeFor(items, i), unused); }},
        {"floor: bare client, connect per scan", 100,
         [&](int i) {
             bareScan(k.target,
                      statementText(barcodeFirstStatementLines(1, LookupCode(codeFor(items, i)))),
                      unused);
         }},
        {"ours, keep_connection=1", 1000, [&](int i) { k.oursKept(codeFor(items, i)); }},
        {"floor: bare client kept open, prepared once", 1000,
         [&](int i) { k.bare.prepared(codeFor(items, i)); }},
    };
    for (const auto& kind : kinds) {
        const double ms = serverCpuPerLookup(kind.n, kind.lookup);
        std::printf("| %d | %s | %.3f | %.0f |\n", items, kind.name, ms, cores * 1000.0 / ms);
    }
}

// price-lookup as a whole, codes on standard input: per code, keep_connection
// 0 and 1, interleaved, the median of five runs each.
void throughTheTool(const std::string& ini, int items, const char* self) {
    const fs::path folder =
        fs::temp_directory_path() / ("lookup-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "dbConnection.ini") << ini;
    // Enough codes that the start of the process and the first attach count
    // for little in the time per code.
    const int codes[2] = {200, 4000};
    for (int keep = 0; keep < 2; ++keep) {
        std::ofstream input(folder / ("codes" + std::to_string(keep)));
        for (int i = 0; i < codes[keep]; ++i)
            input << codeFor(items, i) << "\n";
    }
    // Each mode beside the bare program doing the same as a process: reading
    // the codes, looking each up, printing a line for it. Taking turns.
    Samples ours[2], bare[2];
    for (int run = 0; run < 5; ++run)
        for (int keep = 0; keep < 2; ++keep) {
            std::ofstream(folder / "config.ini")
                << "[MAIN]\nbarcode_first=1\nkeep_connection=" << keep << "\n";
            const std::string input =
                " < '" + (folder / ("codes" + std::to_string(keep))).string() + "' > /dev/null";
            const std::string commands[2] = {"'" PRICE_LOOKUP_PATH "' --settings '" +
                                                 folder.string() + "'" + input,
                                             "'" + std::string(self) + "' --bare-lookups '" +
                                                 (folder / "dbConnection.ini").string() + "'" +
                                                 (keep ? " --prepared-once" : "") + input};
            for (int k = 0; k < 2; ++k) {
                const int which = (run + k) % 2;
                (which == 0 ? ours : bare)[keep].add(
                    timeMs([&] {
                        if (std::system(commands[which].c_str()) != 0)
                            throw std::runtime_error("failed: " + commands[which]);
                    }) /
                    codes[keep]);
            }
        }
    fs::remove_all(folder);
    std::printf("| %d | %s | %s | %.2f | %s | %s | %.2f |\n", items, ours[0].text().c_str(),
                bare[0].text().c_str(), ours[0].median() / bare[0].median(), ours[1].text().c_str(),
                bare[1].text().c_str(), ours[1].median() / bare[1].median());
}

// System calls a lookup costs, counted by strace over 201 codes less those of
// one code (so that the start of the process does not count): price-lookup
// against the bare floor, in both modes. The client library's threads wait on
// each other a varying number of times (futex), so those are also shown apart,
// and each count is the least of three runs.
struct CallCount {
    long all = 0;
    long futex = 0;
};

CallCount systemCalls(const std::string& command) {
    const fs::path counts =
        fs::temp_directory_path() / ("lookup-benchmark-strace-" + std::to_string(::getpid()));
    const std::string traced =
        "strace -f -c -o '" + counts.string() + "' " + command + " > /dev/null 2>&1";
    if (std::system(traced.c_str()) != 0)
        throw std::runtime_error("failed under strace: " + command);
    std::ifstream in(counts);
    CallCount count;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string percent, seconds, usecs, name;
        long calls = 0;
        if (!(fields >> percent >> seconds >> usecs >> calls))
            continue;
        if (line.ends_with(" total"))
            count.all = calls;
        else if (line.ends_with(" futex"))
            count.futex = calls;
    }
    fs::remove(counts);
    return count;
}

void systemCallsPerLookup(const std::string& ini, int items, const char* self) {
    if (std::system("command -v strace > /dev/null") != 0) {
        std::printf("(strace is not installed: not counted)\n");
        return;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("lookup-benchmark-calls-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "dbConnection.ini") << ini;
    {
        std::ofstream one(folder / "one"), many(folder / "many");
        one << codeFor(items, 0) << "\n";
        for (int i = 0; i < 201; ++i)
            many << codeFor(items, i) << "\n";
    }
    for (int keep = 0; keep < 2; ++keep) {
        std::ofstream(folder / "config.ini")
            << "[MAIN]\nbarcode_first=1\nkeep_connection=" << keep << "\n";
        const auto perLookup = [&](const std::string& command) {
            double least[2] = {1e9, 1e9}; // all, and all but futex
            for (int run = 0; run < 3; ++run) {
                const CallCount many =
                    systemCalls(command + " < '" + (folder / "many").string() + "'");
                const CallCount one =
                    systemCalls(command + " < '" + (folder / "one").string() + "'");
                least[0] = std::min(least[0], double(many.all - one.all) / 200);
                least[1] =
                    std::min(least[1], double(many.all - many.futex - one.all + one.futex) / 200);
            }
            return std::pair(least[0], least[1]);
        };
        const auto ours = perLookup("'" PRICE_LOOKUP_PATH "' --settings '" + folder.string() + "'");
        const auto bare = perLookup("'" + std::string(self) + "' --bare-lookups '" +
                                    (folder / "dbConnection.ini").string() + "'" +
                                    (keep ? " --prepared-once" : ""));
        std::printf("| %d | %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f |\n", items,
                    keep ? "keep_connection=1 / prepared once" : "connect per scan", ours.first,
                    bare.first, ours.first / bare.first, ours.second, bare.second,
                    ours.second / bare.second);
    }
    fs::remove_all(folder);
}

const char* const usage =
    "Usage: lookup-benchmark [--sizes N,N,...] [--rounds N] [--budget SECONDS] [--keep DIR]\n"
    "  --sizes   catalogue sizes in items (default 3000,100000; 1000000 takes a while to\n"
    "            build the first time)\n"
    "  --rounds  scans per statement and place (default 21)\n"
    "  --budget  stop a statement that reads the whole catalogue after this long\n"
    "            (default 60 s, at least five rounds)\n"
    "  --local-copy PRICE_LOOKUP\n"
    "            measure the local copy instead: its time and size, and a scan\n"
    "            answered from it (PRICE_LOOKUP --offline, as the kiosk runs it)\n"
    "            against a scan answered by the server\n"
    "  --keep    folder for the embedded catalogues kept between runs\n"
    "            (the server's are kept in its data folder)\n"
    "       lookup-benchmark --bare-lookups DBCONNECTION_INI [--prepared-once]\n"
    "            the bare floor alone: looks up the codes on standard input\n";

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (argument == "--sizes" && value) {
            options.sizes.clear();
            for (std::string list = argv[++i]; !list.empty();) {
                const auto comma = list.find(',');
                options.sizes.push_back(std::stoi(list.substr(0, comma)));
                list = comma == std::string::npos ? "" : list.substr(comma + 1);
            }
        } else if (argument == "--rounds" && value) {
            options.rounds = std::max(5, std::stoi(argv[++i]));
        } else if (argument == "--budget" && value) {
            options.budgetMs = 1000.0 * std::stod(argv[++i]);
        } else if (argument == "--local-copy" && value) {
            options.priceLookup = fs::absolute(argv[++i]);
        } else if (argument == "--keep" && value) {
            options.keep = argv[++i];
        } else {
            std::cerr << usage;
            std::exit(argument == "--help" ? 0 : 2);
        }
    }
    return options;
}

// A copy of the server's catalogue as price-snapshot makes it, then scans
// alternating: the server's whole lookup as the kiosk makes it, and the
// copy's answer through price-lookup --offline in a process of its own, as
// the kiosk gets it while the server is away; beside it the copy's lookup
// in this process, to show what the process costs.
void measureLocalCopy(const fs::path& keep, int items, const Options& options) {
    const std::string server = catalogueIni(true, keep, items);
    const fs::path copy = keep / ("local_copy_" + std::to_string(items) + ".fdb");
    fs::remove(copy);
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(server));
    connection.open();
    const double copyMs =
        timeMs([&] { makeLocalCopy(connection, copy, [](const std::string&) {}); });
    connection.close();
    const double checkMs = timeMs([&] { readLocalCopyInfo(copy, true); });

    const fs::path settingsDir = keep / ("local_copy_settings_" + std::to_string(items));
    fs::create_directories(settingsDir);
    std::FILE* config = std::fopen((settingsDir / "config.ini").c_str(), "w");
    std::fprintf(config, "[MAIN]\nbarcode_first=1\noffline_snapshot=%s\n", copy.c_str());
    std::fclose(config);
    const NumberSeparators separators{" ", ","};
    const std::string copyIni =
        testing_support::replaceLine(localCopyConnectionIni(copy), "connection_timeout", "0");
    ScanTimes fromServer, fromCopy, inProcess;
    ourScan(copyIni, {1, "сум", separators, true}, codeFor(items, -1), inProcess); // warm-up
    for (int round = 0; round < options.rounds; ++round) {
        const std::string code = codeFor(items, round);
        ourScan(server, {1, "сум", separators, true}, code, fromServer);
        fromCopy.scan.add(timeMs([&] {
            const std::string command = "'" + options.priceLookup.string() + "' --settings '" +
                                        settingsDir.string() + "' --offline --json " + code;
            std::FILE* child = ::popen(command.c_str(), "r");
            char line[4096];
            const bool answered = std::fgets(line, sizeof line, child) != nullptr &&
                                  std::strstr(line, "\"found\":true") != nullptr;
            if (::pclose(child) != 0 || !answered)
                throw std::runtime_error("the copy did not find " + code);
        }));
        ourScan(copyIni, {1, "сум", separators, true}, code, inProcess);
    }
    std::printf("| %d | %.1f s | %.1f s | %.1f MB | %s | %s | %s | %.1f |\n", items, copyMs / 1000,
                checkMs / 1000, static_cast<double>(fs::file_size(copy)) / 1e6,
                fromServer.scan.text().c_str(), fromCopy.scan.text().c_str(),
                inProcess.scan.text().c_str(), fromCopy.scan.median() / fromServer.scan.median());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) try {
    if (argc >= 3 && std::string_view(argv[1]) == "--bare-lookups")
        return bareLookups(argv[2], argc >= 4 && std::string_view(argv[3]) == "--prepared-once");
    const Options options = parse(argc, argv);
    fs::create_directories(options.keep);
    const fs::path keep = fs::absolute(options.keep);

    if (!options.priceLookup.empty()) {
        std::printf("The local copy: made (copy, then the check that opens it and counts its "
                    "rows), its size, and a scan in ms, median / p95, barcode-first:\n\n"
                    "| Items | copy | check | size | scan, server over loopback | scan from the "
                    "copy, price-lookup process | the copy's lookup in-process | copy / server "
                    "|\n|---|---|---|---|---|---|---|---|\n");
        for (int items : options.sizes) {
            prepareCatalogue(catalogueIni(true, keep, items), items);
            const Till till(catalogueIni(true, keep, items));
            measureLocalCopy(keep, items, options);
        }
        return 0;
    }

    for (int items : options.sizes) {
        prepareCatalogue(catalogueIni(true, keep, items), items);
        prepareCatalogue(catalogueIni(false, keep, items), items);
    }
    std::printf("Per scan, in ms, median / p95:\n\n"
                "| Items | Where | Statement | attach | statement | detach | scan | rounds |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::vector<SizeResult> results;
    for (int items : options.sizes) {
        {
            const Till till(catalogueIni(true, keep, items));
            results.push_back(measure("loopback", catalogueIni(true, keep, items), items, options));
        }
        measure("embedded", catalogueIni(false, keep, items), items, options);
    }

    std::printf("\nA whole lookup over loopback with connection_timeout=10 (barcode-first), "
                "in ms, median / p95:\n\n"
                "| Items | ours: configure, open, lookupBarcode, close | bare client floor | "
                "ratio of medians |\n|---|---|---|---|\n");
    for (int items : options.sizes) {
        const Till till(catalogueIni(true, keep, items));
        compareWholeLookup(catalogueIni(true, keep, items), items, options);
    }

    std::printf(
        "\nKept open (barcode-first), per scan in ms, median / p95; the ratios are of "
        "medians:\n\n"
        "| Items | Where | ours, keep_connection=1 | ours, kept, after a pause (link "
        "checked) | bare kept open, text each scan | bare kept open, prepared once | ours / "
        "prepared once | ours, connect per scan | bare, connect per scan | ours / bare "
        "|\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (int items : options.sizes)
        for (const bool onServer : {true, false}) {
            const std::string ini = catalogueIni(onServer, keep, items);
            std::optional<Till> till;
            if (onServer)
                till.emplace(ini);
            const KeptResult r = compareKept(ini, items, options);
            std::printf("| %d | %s | %s | %s | %s | %s | %.2f | %s | %s | %.2f |\n", items,
                        onServer ? "loopback" : "embedded", r.oursKept.text().c_str(),
                        r.oursChecked.text().c_str(), r.bareLiteral.text().c_str(),
                        r.barePrepared.text().c_str(),
                        r.oursKept.median() / r.barePrepared.median(), r.oursPerScan.text().c_str(),
                        r.barePerScan.text().c_str(),
                        r.oursPerScan.median() / r.barePerScan.median());
            std::fflush(stdout);
        }

    std::printf("\nThe server's CPU per lookup over loopback (barcode-first), in ms, and the "
                "lookups a second that would keep all %ld of its cores busy:\n\n"
                "| Items | Lookup | server CPU ms | lookups/s at saturation |\n|---|---|---|---|\n",
                ::sysconf(_SC_NPROCESSORS_ONLN));
    for (int items : options.sizes) {
        const Till till(catalogueIni(true, keep, items));
        serverCpu(catalogueIni(true, keep, items), items);
    }

    std::printf(
        "\nprice-lookup as a whole over loopback, codes on standard input (200 a run "
        "connecting per code, 4 000 kept open), per code in ms, median / p95 of five runs, "
        "against the bare program reading and printing the same (lookup-benchmark "
        "--bare-lookups):\n\n"
        "| Items | keep_connection=0 | bare, connect per scan | ratio | keep_connection=1 | bare, "
        "prepared once | ratio |\n|---|---|---|---|---|---|---|\n");
    for (int items : options.sizes) {
        const Till till(catalogueIni(true, keep, items));
        throughTheTool(catalogueIni(true, keep, items), items, argv[0]);
    }

    std::printf("\nSystem calls per lookup over loopback (barcode-first), price-lookup with "
                "codes on standard input against a bare client program, counted by strace, the "
                "least of three runs:\n\n"
                "| Items | Mode | price-lookup | bare floor | ratio | price-lookup, futex left out "
                "| floor, futex left out | ratio |\n|---|---|---|---|---|---|---|---|\n");
    {
        const int items = options.sizes.front();
        const Till till(catalogueIni(true, keep, items));
        systemCallsPerLookup(catalogueIni(true, keep, items), items, argv[0]);
    }

    std::printf("\nBarcode-first over loopback, scan medians:\n");
    for (const SizeResult& r : results)
        std::printf("  %8d items: %.2f ms, %.2f x the smallest catalogue, %.2f x the floor\n",
                    r.items, r.barcodeFirstLoopback,
                    r.barcodeFirstLoopback / results.front().barcodeFirstLoopback,
                    r.barcodeFirstLoopback / r.floorLoopback);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "lookup-benchmark: %s\n", error.what());
    return 1;
}
