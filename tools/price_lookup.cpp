// price-lookup: for whoever sets a kiosk up. Reads the kiosk's settings,
// connects as the kiosk does and shows what a code would show.
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ScanConnection.h"
#include "catalogue/client/ClientLibrary.h"
#include "catalogue/client/DatabaseError.h"
#include "localcopy/LocalCopy.h"
#include "platform/ConsoleText.h"
#include "platform/StopSignals.h"
#include "platform/UserSeparators.h"
#include "platform/UtcTime.h"
#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsError.h"
#include "settings/SettingsPaths.h"
#include "settings/Text.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int exitLookedUp = 0;
constexpr int exitLookupFailed = 1;
constexpr int exitBadUsage = 2;

const char* const usage =
    "Usage: price-lookup [--settings DIR] [--json] [--show-settings] [CODE...]\n"
    "       price-lookup [--settings DIR] --plan [CODE]\n"
    "       price-lookup [--settings DIR] --offline [--json] [CODE...]\n"
    "       price-lookup [--settings DIR] --connect-only\n"
    "\n"
    "Looks barcodes up in the catalogue exactly as the price-checker kiosk does,\n"
    "with the kiosk's own settings, and prints what the kiosk would show.\n"
    "\n"
    "  CODE...          the codes to look up; without any, one code a line is\n"
    "                   read from standard input\n"
    "  --settings DIR   read config.ini and dbConnection.ini from DIR instead of\n"
    "                   the bin/ folder beside this program (where the kiosk reads them);\n"
    "                   a folder that does not exist or holds neither file is an error\n"
    "  --json           one JSON object a line: {\"code\",\"found\":true,\"price\",\"name\",\n"
    "                   \"barcode\",\"vat\",\"prc_value\",\"itm_vat\"} (the last two as the\n"
    "                   catalogue holds them), {\"code\",\"found\":false,\"rows\"} (rows:\n"
    "                   how many answered; only one is shown; \"reason\" when the code is\n"
    "                   too long to be any barcode) or {\"code\",\"error\"};\n"
    "                   with gs1_codes in config.ini, \"forms\" lists each form of the\n"
    "                   code looked up, in order, with the rows it found, and \"reason\"\n"
    "                   says why a code shaped like a GS1 code gave no GTIN (a\n"
    "                   compressed Digital Link URI, a failed check digit)\n"
    "  --plan           print the lookup statement in effect (barcode_first in\n"
    "                   config.ini chooses it) and the server's plan for it;\n"
    "                   NATURAL after a table means the server reads all of it\n"
    "  --offline        answer from the local copy of the catalogue that\n"
    "                   offline_snapshot in config.ini names, as the kiosk does while\n"
    "                   the server cannot be reached; a copy older than\n"
    "                   offline_max_age_hours, missing or damaged is an error. --json\n"
    "                   adds \"copy_taken_at\" (UTC)\n"
    "  --connect-only   connect as a scan does and disconnect: exit status 0 when\n"
    "                   the server answered (the kiosk asks so while it answers\n"
    "                   from its local copy)\n"
    "  --show-settings  print the settings in effect, the line each came from (or\n"
    "                   \"default\") and every value that could not be read as written,\n"
    "                   and the Firebird client library's file in use; the password\n"
    "                   is never printed. Without CODEs, nothing is looked up\n"
    "  --version        print the version\n"
    "  --help           show this text\n"
    "\n"
    "Each code gets a fresh connection, as each scan does at the kiosk; with\n"
    "keep_connection=1 in config.ini, codes read from standard input share one\n"
    "connection and a statement prepared once, as the kiosk's scans then do. The\n"
    "price is formatted with the separators of the current locale.\n"
    "\n"
    "Exit status: 0 when every code was looked up (found or not), 1 when any\n"
    "lookup failed (the error is printed), 2 on bad usage or a bad --settings folder.\n";

struct Options {
    std::filesystem::path settingsDir;
    bool json = false;
    bool plan = false;
    bool showSettings = false;
    bool offline = false;
    bool connectOnly = false;
    std::vector<std::string> codes;
    std::string copyIni;     // with --offline: the settings that attach the local copy
    std::string copyTakenAt; // ... and when it was taken, as "YYYY-MM-DDTHH:MM:SSZ"
};

// What the catalogue answered, beside the texts the kiosk would show.
struct Answer {
    std::size_t rows = 0;
    double price = 0;
    std::optional<double> vat; // none: the item's VAT is null
};

struct Outcome {
    std::optional<catalogue::DisplayTexts> texts;
    Answer answer;
    std::optional<std::string> error;
    std::string notFoundReason{};             // too long, or (gs1_codes) no GTIN in a GS1 shape
    std::vector<catalogue::CodeForm> forms{}; // with gs1_codes: each form looked up
};

// The shortest text that reads back as the same double.
std::string jsonNumber(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string jsonString(std::string_view text) {
    // Decoding and encoding again turns any invalid UTF-8 into U+FFFD.
    const std::string valid = settings::encodeUtf8(settings::decodeUtf8(text));
    std::string out = "\"";
    for (unsigned char c : valid) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

// The connection of the scans, as the kiosk's: fresh for each, or with
// keep_connection kept between them while dbConnection.ini stays the same.
struct Scans {
    catalogue::Connection connection;
    catalogue::ScanConnection scan{connection};
    // The price's separators, read once: the tool's run is short.
    catalogue::NumberSeparators separators = platform::separatorsFromUserLocale();

    catalogue::LookupSettings lookupSettings() const { return scan.lookupSettings(separators); }
};

// Connects as a scan does, gives the open connection to `work` and closes it
// unless it is kept; a failure comes back as its message. With
// barcode_first=auto the statement is chosen at the first connection.
template <typename Work> std::optional<std::string> withConnection(Scans& scans, Work work) {
    try {
        scans.scan.readSettingsIfChanged();
        scans.scan.connect();
        work(scans.connection);
        scans.scan.finishScan();
        return std::nullopt;
    } catch (const catalogue::DatabaseError& error) {
        scans.connection.close();
        return error.what();
    } catch (const settings::SettingsError& error) {
        scans.connection.close();
        return error.what();
    }
}

Outcome lookUp(Scans& scans, const std::string& code) {
    const catalogue::ScannedCode scanned = catalogue::readScan(code, scans.lookupSettings());
    Outcome outcome;
    outcome.error = withConnection(scans, [&](catalogue::Connection& connection) {
        const catalogue::LookupSettings lookupSettings = scans.lookupSettings();
        catalogue::Query query;
        catalogue::LookupOutcome looked =
            catalogue::lookupCode(query, connection, lookupSettings, scanned);
        outcome.texts = std::move(looked.texts);
        outcome.answer.rows = looked.forms.front().rows;
        outcome.notFoundReason = std::move(looked.notFoundReason);
        if (lookupSettings.gs1Codes)
            outcome.forms = std::move(looked.forms);
        if (outcome.texts) {
            outcome.answer.price = query.asDouble(0, "PRC_VALUE");
            if (!query.asString(0, "itm_vat").empty())
                outcome.answer.vat = query.asDouble(0, "itm_vat");
        }
    });
    return outcome;
}

std::string jsonForms(const std::vector<catalogue::CodeForm>& forms) {
    std::string list;
    for (const catalogue::CodeForm& form : forms)
        list += std::string(list.empty() ? "" : ",") + "{\"code\":" + jsonString(form.code) +
                ",\"rows\":" + std::to_string(form.rows) + "}";
    return ",\"forms\":[" + list + "]";
}

void print(const Options& options, const std::string& code, const Outcome& outcome) {
    if (options.json) {
        std::string line = "{\"code\":" + jsonString(code);
        if (!outcome.forms.empty())
            line += jsonForms(outcome.forms);
        if (!options.copyTakenAt.empty() && !outcome.error)
            line += ",\"copy_taken_at\":" + jsonString(options.copyTakenAt);
        if (outcome.error)
            line += ",\"error\":" + jsonString(*outcome.error);
        else if (!outcome.texts)
            line += ",\"found\":false,\"rows\":" + std::to_string(outcome.answer.rows) +
                    (outcome.notFoundReason.empty()
                         ? std::string()
                         : ",\"reason\":" + jsonString(outcome.notFoundReason));
        else
            line += ",\"found\":true,\"price\":" + jsonString(outcome.texts->price) +
                    ",\"name\":" + jsonString(outcome.texts->name) +
                    ",\"barcode\":" + jsonString(outcome.texts->barcode) +
                    ",\"vat\":" + jsonString(outcome.texts->vat) +
                    ",\"prc_value\":" + jsonNumber(outcome.answer.price) + ",\"itm_vat\":" +
                    (outcome.answer.vat ? jsonNumber(*outcome.answer.vat) : "null");
        std::cout << line << "}\n";
    } else if (outcome.error) {
        std::cout << code << ": error\n";
        std::string message = *outcome.error;
        for (std::size_t at = 0; (at = message.find('\n', at)) != std::string::npos; at += 3)
            message.replace(at, 1, "\n  ");
        std::cout << "  " << message << "\n";
    } else if (!outcome.texts) {
        std::cout << code << ": not found\n";
        if (!outcome.notFoundReason.empty())
            std::cout << "  " << outcome.notFoundReason << "\n";
    } else {
        std::cout << code << ": found\n"
                  << "  price:   " << outcome.texts->price << "\n"
                  << "  VAT:     " << outcome.texts->vat << "\n"
                  << "  name:    " << outcome.texts->name << "\n"
                  << "  barcode: " << outcome.texts->barcode << "\n";
        if (!options.copyTakenAt.empty())
            std::cout << "  from the local copy taken at " << options.copyTakenAt << "\n";
        if (outcome.forms.size() > 1)
            std::cout << "  found as " << outcome.forms.back().code << " (gs1_codes)\n";
    }
    std::cout.flush();
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    bool codesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (codesOnly || argument.empty() || argument[0] != '-') {
            options.codes.push_back(argument);
        } else if (argument == "--") {
            codesOnly = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--plan") {
            options.plan = true;
        } else if (argument == "--connect-only") {
            options.connectOnly = true;
        } else if (argument == "--offline") {
            options.offline = true;
        } else if (argument == "--show-settings") {
            options.showSettings = true;
        } else if (argument == "--settings" && i + 1 < argc) {
            options.settingsDir = argv[++i];
        } else if (argument.starts_with("--settings=")) {
            options.settingsDir = argument.substr(11);
        } else {
            std::cerr << "price-lookup: unknown or incomplete option '" << argument << "'\n";
            return std::nullopt;
        }
    }
    if (options.plan && options.offline) {
        std::cerr << "price-lookup: --plan asks the server, --offline the local copy: not both\n";
        return std::nullopt;
    }
    if (options.plan && (options.json || options.codes.size() > 1)) {
        std::cerr << "price-lookup: --plan takes at most one code and no --json\n";
        return std::nullopt;
    }
    return options;
}

// Checks the local copy before anything opens it: its header (some damage
// there makes the database engine hang), what it records and its age. Fills
// the options that send lookups to it; the problem's text otherwise.
std::string localCopyProblem(const settings::DisplaySettings& display, Options& options) {
    const std::filesystem::path copy = std::filesystem::absolute(display.localCopy);
    if (const auto problem = catalogue::localCopyFileProblem(copy))
        return "The local copy " + copy.string() + " " + *problem;
    try {
        const catalogue::LocalCopyInfo info = catalogue::readLocalCopyInfo(copy, false);
        const std::string text = platform::utcText(info.takenAt, "%Y-%m-%dT%H:%M:%SZ");
        if (!catalogue::localCopyFresh(info.takenAt, std::chrono::system_clock::now(),
                                       display.localCopyMaxAgeHours))
            return "The local copy " + copy.string() + " was taken at " + text +
                   ", not within offline_max_age_hours (" +
                   std::to_string(display.localCopyMaxAgeHours) + ")";
        options.copyTakenAt = text;
    } catch (const catalogue::DatabaseError& error) {
        return "The local copy " + copy.string() + " cannot be read:\n" + error.what();
    }
    options.copyIni = catalogue::localCopyConnectionIni(copy);
    return {};
}

// Any code gives the same plan; a typical EAN-13 stands in when none is given.
int printPlan(const Options& options, Scans& scans) {
    const std::string code = options.codes.empty() ? "4600000000000" : options.codes.front();
    const catalogue::LookupCode compared(code);
    const bool automatic = scans.scan.choosesStatement();
    std::string plan;
    const auto error = withConnection(scans, [&](catalogue::Connection& connection) {
        plan = catalogue::lookupPlan(connection, scans.lookupSettings(), compared);
    });
    const catalogue::LookupSettings lookupSettings = scans.lookupSettings();
    if (error) {
        print(options, code, {{}, {}, error});
        return exitLookupFailed;
    }
    std::cout << "barcode_first=" << (automatic ? "auto, chosen " : "")
              << (lookupSettings.barcodeFirst ? "on" : "off") << ", statement:\n";
    for (const std::string& line : catalogue::statementLines(lookupSettings, compared))
        std::cout << line << "\n";
    std::cout << plan << "\n";
    return exitLookedUp;
}

// The settings report cannot tell whether the statement in effect reads a
// whole table: the server's plan for it can.
void warnOfWholeTableReads(Scans& scans) {
    std::string plan;
    const auto error = withConnection(scans, [&](catalogue::Connection& connection) {
        plan = catalogue::lookupPlan(connection, scans.lookupSettings(),
                                     catalogue::LookupCode("4600000000000"));
    });
    if (error)
        std::cout << "the lookup statement's plan could not be read: "
                  << std::string(*error).substr(0, error->find('\n')) << "\n";
    else if (catalogue::readsWholeTable(plan))
        std::cout << "! the lookup statement in effect (barcode_first="
                  << (scans.lookupSettings().barcodeFirst ? "on" : "off")
                  << ") reads a whole table at every scan: " << plan << "\n";
}

void printReport(const settings::SettingsReport& report) {
    std::cout << report.file.filename().string() << " (" << report.file.string() << ")\n";
    // Columns line up by characters, not bytes: values may be Cyrillic.
    auto columns = [](const std::string& text) { return settings::decodeUtf8(text).size(); };
    std::size_t width = 0;
    for (const settings::SettingInEffect& setting : report.inEffect)
        width = std::max(width, columns(setting.key + " = " + setting.value));
    for (const settings::SettingInEffect& setting : report.inEffect) {
        const std::string shown = setting.key + " = " + setting.value;
        std::cout << "  " << shown << std::string(width + 2 - columns(shown), ' ')
                  << (setting.line > 0 ? "line " + std::to_string(setting.line) : "default")
                  << "\n";
    }
    for (const settings::Diagnostic& diagnostic : report.diagnostics)
        std::cout << "  ! " << settings::describe(report.file, diagnostic) << "\n";
}

// Prints what the kiosk would use. False when dbConnection.ini cannot be read.
bool showSettings(const std::filesystem::path& folder) {
    std::cout << "settings folder: " << std::filesystem::absolute(folder).string() << "\n";
    printReport(settings::readDisplaySettingsWithReport(folder / settings::configIniName).report);
    const std::filesystem::path connectionFile = folder / settings::dbConnectionIniName;
    try {
        settings::SettingsReport report =
            settings::connectionSettingsReport(settings::MemIniFile(connectionFile));
        report.file = connectionFile;
        printReport(report);
        try {
            std::cout << "Firebird client: " << catalogue::clientLibraryFile() << "\n";
        } catch (const catalogue::DatabaseError& error) {
            std::cout << "Firebird client: none: " << error.what() << "\n";
        }
        return true;
    } catch (const settings::SettingsError& error) {
        std::cout << connectionFile.filename().string() << ": " << error.what() << "\n";
        return false;
    }
}

// A folder given on the command line must be one the kiosk could read
// settings from: a mistyped path must not pass for one with defaults.
std::optional<std::string> settingsFolderProblem(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return "the settings folder '" + folder.string() + "' does not exist";
    if (!std::filesystem::exists(folder / settings::configIniName, error) &&
        !std::filesystem::exists(folder / settings::dbConnectionIniName, error))
        return "the settings folder '" + folder.string() + "' holds neither " +
               settings::configIniName + " nor " + settings::dbConnectionIniName;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // SIGINT or SIGTERM ends the tool at once, whatever the client library is doing.
    platform::takeStopSignals({}, std::chrono::milliseconds::zero());
    platform::useUtf8Console();
    std::vector<std::string> utf8 = platform::utf8Arguments(argc, argv);
    std::vector<char*> arguments;
    for (std::string& argument : utf8)
        arguments.push_back(argument.data());
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::cout << usage;
            return exitLookedUp;
        }
        if (std::string_view(argv[i]) == "--version") {
            std::cout << "price-lookup " << KIOSK_VERSION << "\n";
            return exitLookedUp;
        }
    }
    auto options = parseArguments(argc, argv);
    if (!options) {
        std::cerr << usage;
        return exitBadUsage;
    }
    if (options->settingsDir.empty()) {
        options->settingsDir = settings::settingsFolder();
    } else if (const auto problem = settingsFolderProblem(options->settingsDir)) {
        std::cerr << "price-lookup: " << *problem << "\n";
        return exitBadUsage;
    }
    const settings::DisplaySettings display =
        settings::readDisplaySettings(options->settingsDir / settings::configIniName);
    Scans scans;
    scans.scan.useDisplaySettings(display);
    scans.scan.keepConnection(false); // codes on the command line: a fresh connection each
    scans.scan.readSettingsFrom(options->settingsDir / settings::dbConnectionIniName);
    if (options->connectOnly) {
        const auto error = withConnection(scans, [](catalogue::Connection&) {});
        if (error)
            std::cerr << "price-lookup: " << *error << "\n";
        return error ? exitLookupFailed : exitLookedUp;
    }
    if (options->plan)
        return printPlan(*options, scans);
    if (options->showSettings) {
        const bool readable = showSettings(options->settingsDir);
        if (readable)
            warnOfWholeTableReads(scans);
        if (options->codes.empty())
            return readable ? exitLookedUp : exitLookupFailed;
    }

    if (options->offline) {
        if (display.localCopy.empty()) {
            std::cerr << "price-lookup: --offline: offline_snapshot is not set in config.ini\n";
            return exitBadUsage;
        }
        const std::string problem = localCopyProblem(display, *options);
        if (!problem.empty()) {
            // Every code fails alike: nothing is looked up in such a copy.
            const std::vector<std::string> codes =
                options->codes.empty() ? std::vector<std::string>{""} : options->codes;
            for (const std::string& code : codes)
                print(*options, code, {{}, {}, problem});
            return exitLookupFailed;
        }
        scans.scan.useSettings(settings::MemIniFile::fromBytes(options->copyIni));
    }

    bool anyFailed = false;
    auto handle = [&](const std::string& code) {
        const Outcome outcome = lookUp(scans, code);
        anyFailed = anyFailed || outcome.error.has_value();
        print(*options, code, outcome);
    };
    if (!options->codes.empty()) {
        for (const std::string& code : options->codes)
            handle(code);
    } else {
        // Codes from standard input are scans in a row: keep_connection holds.
        scans.scan.keepConnection(display.keepConnection != 0);
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            handle(line);
        }
    }
    return anyFailed ? exitLookupFailed : exitLookedUp;
}
