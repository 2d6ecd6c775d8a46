// price-lookup run as a separate program against the test server.
#include "support/FaultProxy.h"
#include "support/TestCatalogue.h"

#include "localcopy/NewCopyFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// price-lookup as a shell command: the one built beside this test, or the
// command PRICE_LOOKUP_COMMAND gives (the Windows build under wine, whose
// lines end in CR LF: they are read as LF).
const char* const otherProgram = std::getenv("PRICE_LOOKUP_COMMAND");
const std::string program = otherProgram ? otherProgram : "'" PRICE_LOOKUP_PATH "'";

ToolRun run(const std::string& command, const std::string& input = "") {
    const fs::path inputFile =
        fs::temp_directory_path() / ("price-lookup-input-" + std::to_string(::getpid()));
    std::ofstream(inputFile) << input;
    FILE* pipe =
        ::popen(("LC_ALL=C.UTF-8 " + command + " < " + inputFile.string() + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    fs::remove(inputFile);
    if (otherProgram)
        for (auto at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
            out.erase(at, 1);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace

class PriceLookup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "tool")));
    }
    static void TearDownTestSuite() { catalogue_.reset(); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "price-lookup-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        writeSettings(folder_, catalogue_->iniText(), "");
    }
    void TearDown() override { fs::remove_all(folder_); }

    static void writeSettings(const fs::path& dir, const std::string& connection,
                              const std::string& config) {
        fs::create_directories(dir);
        std::ofstream(dir / "dbConnection.ini") << connection;
        std::ofstream(dir / "config.ini") << config;
    }
    std::string tool() const { return program + " --settings '" + folder_.string() + "'"; }

    static inline std::unique_ptr<ScratchCatalogue> catalogue_;
    fs::path folder_;
};

// Today's keys as they were; beside them the catalogue's own numbers, and
// for a code that shows nothing the number of rows that answered.
// Codes from standard input share one connection and a prepared statement
// with keep_connection; the answers are the same.
TEST_F(PriceLookup, PrintsOneJsonObjectPerCode) {
    const struct {
        const char* config;
        bool standardInput;
    } cases[] = {
        {"", false},
        {"[MAIN]\nbarcode_first=1\n", false},
        {"[MAIN]\nkeep_connection=1\n", true},
        {"[MAIN]\nkeep_connection=1\nbarcode_first=auto\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        writeSettings(folder_, catalogue_->iniText(), c.config);
        const ToolRun r =
            c.standardInput
                ? run(tool() + " --json", "4600000000028\n4600000000073\n12'34\n" +
                                              std::string(fixture::nullVat) + "\nnothing\n")
                : run(tool() + " --json 4600000000028 4600000000073 '12'\\''34' " +
                      fixture::nullVat + " nothing");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(
            r.out,
            "{\"code\":\"4600000000028\",\"found\":true,\"price\":\"1234.5 сум\",\"name\":"
            "\"Хлеб без НДС\",\"barcode\":\"ШТРИХ-КОД: 4600000000028\",\"vat\":\"Без НДС\","
            "\"prc_value\":1234.5,\"itm_vat\":-1}\n"
            "{\"code\":\"4600000000073\",\"found\":false,\"rows\":2}\n"
            "{\"code\":\"12'34\",\"found\":true,\"price\":\"5 сум\",\"name\":"
            "\"Товар с кавычкой в коде\",\"barcode\":\"ШТРИХ-КОД: 12'34\",\"vat\":\"С учетом НДС "
            "\",\"prc_value\":5,\"itm_vat\":12}\n"
            "{\"code\":\"4600000000035\",\"found\":true,\"price\":\"0.25 сум\",\"name\":"
            "\"Соль поваренная\",\"barcode\":\"ШТРИХ-КОД: 4600000000035\",\"vat\":"
            "\"С учетом НДС \",\"prc_value\":0.25,\"itm_vat\":null}\n"
            "{\"code\":\"nothing\",\"found\":false,\"rows\":0}\n");
    }
}

// With gs1_codes the forms of each code are listed as they were looked up.
TEST_F(PriceLookup, JsonListsTheFormsTriedWithGs1Codes) {
    writeSettings(folder_, catalogue_->iniText(), "[MAIN]\ngs1_codes=1\n");
    const ToolRun r = run(tool() + " --json '12'\\''34' 036000291452 ']d20104600000000022215Nv'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"code\":\"12'34\",\"forms\":[{\"code\":\"12'34\",\"rows\":1}],\"found\":true,"
              "\"price\":\"5 сум\",\"name\":\"Товар с кавычкой в коде\",\"barcode\":"
              "\"ШТРИХ-КОД: 12'34\",\"vat\":\"С учетом НДС \",\"prc_value\":5,\"itm_vat\":12}\n"
              "{\"code\":\"036000291452\",\"forms\":[{\"code\":\"036000291452\",\"rows\":0},"
              "{\"code\":\"0036000291452\",\"rows\":0}],\"found\":false,\"rows\":0}\n"
              "{\"code\":\"]d20104600000000022215Nv\",\"forms\":[{\"code\":"
              "\"]d20104600000000022215Nv\",\"rows\":0},{\"code\":\"4600000000022\",\"rows\":0}],"
              "\"found\":false,\"rows\":0}\n");
}

// A scanner that sends symbology identifiers: the data read as what the
// identifier names (]C0: a shop's own code in Code 128). A compressed Digital Link URI is not
// found, and says why.
TEST_F(PriceLookup, JsonListsTheFormsOfIdentifiedCodesAndWhyNoneFound) {
    writeSettings(folder_, catalogue_->iniText(), "[MAIN]\ngs1_codes=1\n");
    const ToolRun r =
        run(tool() + " --json ']C012'\\''34' 'https://id.gs1.org/AQnYUc1gmBUIEvY1VA'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "{\"code\":\"]C012'34\",\"forms\":[{\"code\":\"]C012'34\",\"rows\":0},{\"code\":"
        "\"12'34\",\"rows\":1}],\"found\":true,\"price\":\"5 сум\",\"name\":\"Товар с "
        "кавычкой в коде\",\"barcode\":\"ШТРИХ-КОД: 12'34\",\"vat\":\"С учетом НДС \","
        "\"prc_value\":5,\"itm_vat\":12}\n"
        "{\"code\":\"https://id.gs1.org/AQnYUc1gmBUIEvY1VA\",\"forms\":[{\"code\":"
        "\"https://id.gs1.org/AQnYUc1gmBUIEvY1VA\",\"rows\":0}],\"found\":false,\"rows\":0,"
        "\"reason\":\"a compressed Digital Link URI, which the kiosk does not decompress\"}\n");
}

// price-snapshot puts a new copy in place only when it is whole; a failed
// run leaves the previous copy as it was. price-lookup --offline answers
// from it.
TEST_F(PriceLookup, PriceSnapshotReplacesTheCopyOnlyWithAWholeOne) {
    const fs::path copy = folder_ / "copy.fdb";
    const std::string config = "[MAIN]\noffline_snapshot=" + copy.string() + "\n";
    writeSettings(folder_, catalogue_->iniText(), config);
    const std::string snapshot = "'" PRICE_SNAPSHOT_PATH "' --settings '" + folder_.string() + "'";
    const ToolRun made = run(snapshot);
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_TRUE(made.out.starts_with("price-snapshot: new copy of 127.0.0.1/")) << made.out;
    EXPECT_NE(made.out.find("CTLG_ITM_BARCODES_REF 14"), std::string::npos) << made.out;
    EXPECT_EQ(made.out.find(serverAccess().password), std::string::npos);
    ASSERT_TRUE(fs::exists(copy));

    const ToolRun answered = run(tool() + " --offline --json 4600000000028 4600000000073");
    EXPECT_EQ(answered.status, 0);
    EXPECT_NE(answered.out.find("{\"code\":\"4600000000028\",\"copy_taken_at\":\""),
              std::string::npos)
        << answered.out;
    EXPECT_NE(answered.out.find("\"found\":true,\"price\":\"1234.5 сум\",\"name\":\"Хлеб без "
                                "НДС\""),
              std::string::npos)
        << answered.out;
    EXPECT_NE(answered.out.find("{\"code\":\"4600000000073\",\"copy_taken_at\":"),
              std::string::npos);
    EXPECT_NE(answered.out.find("\"found\":false,\"rows\":2}"), std::string::npos);

    const auto before = fs::last_write_time(copy);
    writeSettings(folder_, replaceLine(catalogue_->iniText(), "port", "3059"), config);
    const ToolRun failed = run(snapshot);
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.starts_with("price-snapshot: no new copy, the previous one stays: "
                                       "Unable to complete network request"))
        << failed.out;
    EXPECT_EQ(fs::last_write_time(copy), before);
    for (const auto& entry : fs::directory_iterator(folder_)) // no half-made copy left
        EXPECT_FALSE(entry.path().filename().string().starts_with("copy.fdb.new")) << entry.path();
    EXPECT_EQ(run(tool() + " --offline 4600000000028").status, 0); // still answers
    // Shown first, the settings do not send the codes to the server.
    const ToolRun shown = run(tool() + " --show-settings --offline 4600000000028");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find("Хлеб без НДС"), std::string::npos) << shown.out;
    // A lost line break put the password line into the database's value,
    // which the client's message quotes.
    writeSettings(folder_,
                  replaceLine(catalogue_->iniText(), "database", "/no/such password=Sekr3tDb"),
                  config);
    const ToolRun misplaced = run(snapshot);
    EXPECT_EQ(misplaced.status, 1);
    EXPECT_NE(misplaced.out.find("/no/such ********"), std::string::npos) << misplaced.out;
    EXPECT_EQ(misplaced.out.find("Sekr3t"), std::string::npos) << misplaced.out;

    writeSettings(folder_, catalogue_->iniText(),
                  "[MAIN]\noffline_max_age_hours=0\noffline_snapshot=" + copy.string() + "\n");
    const ToolRun old = run(tool() + " --offline 4600000000028");
    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.out.find("not within offline_max_age_hours (0)"), std::string::npos) << old.out;

    writeSettings(folder_, catalogue_->iniText(), "");
    EXPECT_EQ(run(snapshot).status, 2);
    EXPECT_EQ(run(tool() + " --offline 4600000000028").status, 2);
}

TEST_F(PriceLookup, PlanShowsTheStatementInEffectAndHowTheServerRunsIt) {
    const ToolRun original = run(tool() + " --plan '12'\\''34'");
    EXPECT_EQ(original.status, 0);
    EXPECT_TRUE(original.out.starts_with(
        "barcode_first=off, statement:\n"
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "CTLG_ITM_ITEMS_REF \n"))
        << original.out;
    EXPECT_NE(original.out.find("brcd_value = '12''34';\nPLAN "), std::string::npos)
        << original.out;
    EXPECT_NE(original.out.find("CTLG_ITM_ITEMS_REF NATURAL"), std::string::npos) << original.out;

    writeSettings(folder_, catalogue_->iniText(), "[MAIN]\nbarcode_first=1\nprice_type=-2\n");
    const ToolRun barcodeFirst = run(tool() + " --plan");
    EXPECT_EQ(barcodeFirst.status, 0);
    EXPECT_TRUE(barcodeFirst.out.starts_with(
        "barcode_first=on, statement:\n"
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "ctlg_itm_barcodes_ref \n"))
        << barcodeFirst.out;
    EXPECT_NE(barcodeFirst.out.find("PRC_PRICE_TYPE = -2\n"), std::string::npos);
    EXPECT_NE(barcodeFirst.out.find(
                  "\nPLAN JOIN (JOIN (CTLG_ITM_BARCODES_REF INDEX (IDX_BARCODES_VALUE), "),
              std::string::npos)
        << barcodeFirst.out;
    EXPECT_EQ(barcodeFirst.out.find("NATURAL"), std::string::npos) << barcodeFirst.out;

    // auto: the barcode index is there, so the barcode-first statement, and
    // the settings report has nothing to warn of.
    writeSettings(folder_, catalogue_->iniText(), "[MAIN]\nbarcode_first=auto\n");
    const ToolRun automatic = run(tool() + " --plan");
    EXPECT_TRUE(automatic.out.starts_with("barcode_first=auto, chosen on, statement:\n"))
        << automatic.out;
    const ToolRun settings = run(tool() + " --show-settings");
    EXPECT_NE(settings.out.find("  barcode_first = auto "), std::string::npos) << settings.out;
    EXPECT_EQ(settings.out.find("reads a whole table"), std::string::npos) << settings.out;

    writeSettings(folder_, replaceLine(catalogue_->iniText(), "database", "/no/such/catalogue.fdb"),
                  "");
    const ToolRun failed = run(tool() + " --plan 4600000000011");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.starts_with("4600000000011: error\n  I/O error")) << failed.out;
    EXPECT_EQ(failed.out.find(serverAccess().password), std::string::npos);
}

TEST_F(PriceLookup, ReadsCodesFromStandardInputWithTheDisplaySettings) {
    writeSettings(folder_, catalogue_->iniText(), "[MAIN]\nprice_type=2\ncurrency_name= UZS \n");
    const ToolRun r = run(tool(), "4600000000011\r\nnothing\"here\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "4600000000011: found\n"
                     "  price:   20000.5 UZS\n"
                     "  VAT:     С учетом НДС \n"
                     "  name:    Молоко «Домик в деревне» 3,2% 1 л\n"
                     "  barcode: ШТРИХ-КОД: 4600000000011\n"
                     "nothing\"here: not found\n");
}

TEST_F(PriceLookup, AFailedLookupIsReportedAndSetsTheExitStatus) {
    writeSettings(folder_, replaceLine(catalogue_->iniText(), "database", "/no/such/catalogue.fdb"),
                  "");
    const ToolRun json = run(tool() + " --json 4600000000011");
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(json.out.starts_with(
        "{\"code\":\"4600000000011\",\"error\":\"I/O error during \\\"open\\\""))
        << json.out;
    const ToolRun text = run(tool() + " 4600000000011");
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(text.out.starts_with("4600000000011: error\n  I/O error")) << text.out;
    EXPECT_EQ(text.out.find(serverAccess().password), std::string::npos);
}

// The client library is loaded at the first lookup: one that cannot be
// loaded, or that lacks a function, is named in the error with the reason.
TEST_F(PriceLookup, AClientLibraryThatCannotBeLoadedIsNamedWithTheReason) {
    const fs::path empty = folder_ / "empty-library";
    fs::create_directories(empty);
    std::ofstream(empty / "libfbclient.so.2").flush();
    const struct {
        fs::path folder;
        std::string error;
    } cases[] = {
        {empty, "Cannot load the Firebird client library libfbclient.so.2: " +
                    (empty / "libfbclient.so.2").string() + ": file too short\n  " +
                    "Install the package libfbclient2."},
        {FBCLIENT_STUB_DIR, "The Firebird client library libfbclient.so.2 has no function "
                            "fb_interpret: "},
    };
    for (const auto& [folder, error] : cases) {
        const ToolRun lookup =
            run("LD_LIBRARY_PATH='" + folder.string() + "' " + tool() + " 4600000000011");
        EXPECT_EQ(lookup.status, 1) << lookup.out;
        EXPECT_NE(lookup.out.find("4600000000011: error\n  " + error), std::string::npos)
            << lookup.out;
    }
}

// A hung server whose accept queue is full: the client library's connection
// gets no handshake. The tool gives up at the bound, as the kiosk does, and says so.
TEST_F(PriceLookup, AServerThatTakesNoNewConnectionIsGivenUpAtTheBound) {
    DeafPort full("127.0.0.1", 0, 0);
    writeSettings(
        folder_,
        replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(full.port())),
                    "connection_timeout", "2"),
        "");
    const auto started = std::chrono::steady_clock::now();
    const ToolRun r = run(tool() + " 4600000000011");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with("4600000000011: error\n  Unable to complete network request to "
                                  "host \"127.0.0.1\".\n  -Failed to establish a connection.\n"
                                  "  -No answer within 2 s"))
        << r.out;
    EXPECT_GE(took.count(), 1.5);
    EXPECT_LT(took.count(), 2 + 5);
}

TEST_F(PriceLookup, ReadsTheSettingsBesideItselfByDefault) {
    const fs::path installed = folder_ / "kiosk";
    fs::create_directories(installed);
    fs::copy_file(PRICE_LOOKUP_PATH, installed / "price-lookup");
    writeSettings(installed / "bin", catalogue_->iniText(), "[MAIN]\ncurrency_name=руб\n");
    const ToolRun r =
        run("cd / && '" + (installed / "price-lookup").string() + "' --json 4600000000035");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"price\":\"0.25 руб\""), std::string::npos) << r.out;
}

TEST_F(PriceLookup, UsageErrorsAndHelp) {
    EXPECT_EQ(run(tool() + " --frobnicate").status, 2);
    EXPECT_EQ(run(tool() + " --plan 1 2").status, 2);
    EXPECT_EQ(run(tool() + " --plan --json").status, 2);
    EXPECT_EQ(run(program + " --settings").status, 2);
    const ToolRun help = run(program + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: price-lookup [--settings DIR] [--json] [--show-settings] "
                            "[CODE...]"),
              std::string::npos);
    const ToolRun version = run(program + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("price-lookup 1.")) << version.out;
}

// A mistyped folder must not pass for one whose settings are all defaults.
TEST_F(PriceLookup, ASettingsFolderWithoutSettingsIsAnError) {
    const ToolRun missing = run(program + " --settings /no/such/folder 1");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("'/no/such/folder' does not exist"), std::string::npos);
    const fs::path empty = folder_ / "empty";
    fs::create_directories(empty);
    const ToolRun neither = run(program + " --settings '" + empty.string() + "' 1");
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.out.find("holds neither config.ini nor dbConnection.ini"), std::string::npos);
    // One of the two files is enough: the other gives its defaults, as at the kiosk.
    fs::remove(folder_ / "config.ini");
    EXPECT_EQ(run(tool() + " --json " + fixture::milk).status, 0);
}

TEST_F(PriceLookup, ShowsTheSettingsInEffectAndWhatWasNotReadAsWritten) {
    // The test server's password (FB_TEST_PASSWORD, which ./test sets) in
    // the password's own slips, and made-up ones marked "Sekr3t" in four
    // that put other text in its place: "=" in it, glued to the name,
    // wrapped, a line break lost. Neither may be shown.
    const std::string& password = serverAccess().password;
    writeSettings(
        folder_,
        replaceLine(catalogue_->iniText(), "connection_timeout", "10 password=Sekr3tMerged") +
            "password=" + password + "\nprot=x\npassword: " + password + "\npassword\t" + password +
            "\nPassword " + password + "\npassword Sekr3tB==\nPASSWORDSekr3tGlued\nSekr3tOwn\n",
        "[MAIN]\nprice_type=2.0\ncurrency_name=UZS\n");
    const ToolRun r = run(tool() + " --show-settings");
    EXPECT_EQ(r.status, 0);
    for (const char* expected : {
             "config.ini (",
             "  show_quantity = 0           default\n",
             "  price_type = 1              default\n",
             "  currency_name = UZS         line 3\n",
             "  ! config.ini:2: price_type=2.0: not a whole number, 1 used\n",
             "  password = ********",
             "  Protocol = TCPIP",
             ":10: unknown key, ignored",
             ": password: given again on line ",
             ": password: no \"=\" after the name",
             ": Password: no \"=\" after the name",
             "  connection_timeout = 10 ********",
             ":8: connection_timeout: shown up to \"password\" only",
             ":14: password: no \"=\" after the name",
             ":15: unknown key, ignored",
             ":16: unknown key, ignored",
         })
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    EXPECT_EQ(r.out.find(password), std::string::npos);
    EXPECT_EQ(r.out.find("Sekr3t"), std::string::npos) << r.out;
    // The original statement reads every item at every scan.
    EXPECT_NE(r.out.find("! the lookup statement in effect (barcode_first=off) reads a whole "
                         "table at every scan: PLAN "),
              std::string::npos)
        << r.out;
    // Nothing was looked up: no code was given, standard input is not read.
    EXPECT_EQ(r.out.find(": found"), std::string::npos);
    EXPECT_EQ(r.out.find(": not found"), std::string::npos);
    EXPECT_NE(r.out.find("  not_found_text = "), std::string::npos); // the shopper's keys listed
    EXPECT_NE(r.out.find("  gs1_codes = 0"), std::string::npos);
}

// After a lookup the client library has taken the signals over, and a call
// blocked on a silent server ignores them: the tool must still end at once,
// killed by the signal as its caller expects.
TEST_F(PriceLookup, SigintAndSigtermEndItEvenInABlockedCall) {
    FaultProxy silent;
    silent.setMode(FaultProxy::Mode::Silent);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        writeSettings(folder_, catalogue_->iniText(), "");
        int input[2], output[2];
        ASSERT_EQ(::pipe(input), 0);
        ASSERT_EQ(::pipe(output), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::close(input[1]);
            ::close(output[0]);
            ::execl(PRICE_LOOKUP_PATH, "price-lookup", "--settings", folder_.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        FILE* toTool = ::fdopen(input[1], "w");
        FILE* fromTool = ::fdopen(output[0], "r");
        std::fputs("4600000000011\n", toTool);
        std::fflush(toTool);
        char line[256];
        ASSERT_NE(std::fgets(line, sizeof line, fromTool), nullptr);
        EXPECT_STREQ(line, "4600000000011: found\n");

        writeSettings(
            folder_,
            replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(silent.port())),
                        "connection_timeout", "60"),
            "");
        std::fputs("4600000000028\n", toTool);
        std::fflush(toTool);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // into the attach
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - signalled > std::chrono::seconds(5)) {
                ADD_FAILURE() << "the tool went on after the signal";
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::fclose(toTool);
        std::fclose(fromTool);
    }
}

namespace {

// price-snapshot started in the background, its output to a file: the test
// signals it at a moment of its choosing.
// Under the sanitizers, LeakSanitizer's check at a process's exit can fail
// on its own (its tracer crashes on a garbled dynamic TLS entry, seen every
// time in a copy that waited on a frozen server) and exit with status 1 after
// the program has done its work. sanitized-tests.sh shows such a report and does not count
// it; here it stands for the exit status 0 the program gave.
bool onlyTheLeakTracerFailed(pid_t pid) {
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        const std::string text = options != nullptr ? options : "";
        const auto at = text.find("log_path=");
        if (at == std::string::npos)
            continue;
        const std::string base = text.substr(at + 9, text.find(':', at) - at - 9);
        std::ifstream report(base + "." + std::to_string(pid));
        std::string line;
        bool tracer = false;
        while (std::getline(report, line)) {
            if (line.rfind("Tracer caught signal ", 0) == 0)
                tracer = true;
            else if (!line.empty() &&
                     line.find("LeakSanitizer has encountered a fatal error") ==
                         std::string::npos &&
                     line.find("==HINT: ") == std::string::npos)
                return false;
        }
        if (tracer)
            return true;
    }
    return false;
}

class SnapshotRun {
public:
    SnapshotRun(const fs::path& settings, const fs::path& log) : log_(log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(PRICE_SNAPSHOT_PATH, "price-snapshot", "--settings", settings.c_str(), nullptr);
            ::_exit(127);
        }
    }
    SnapshotRun(const SnapshotRun&) = delete;
    SnapshotRun& operator=(const SnapshotRun&) = delete;
    ~SnapshotRun() {
        if (!ended()) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    bool ended() {
        if (status_ < 0 && ::waitpid(pid_, &status_, WNOHANG) != pid_)
            status_ = -1;
        return status_ >= 0;
    }
    int wait() {
        if (status_ < 0)
            ::waitpid(pid_, &status_, 0);
        if (WIFEXITED(status_) && WEXITSTATUS(status_) == 1 && onlyTheLeakTracerFailed(pid_))
            status_ = 0;
        return status_;
    }
    std::string output() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace

// A catalogue large enough that a copy takes a good part of a second or
// more, so that a signal can reach a run in any of its steps.
class PriceSnapshotStops : public ::testing::Test {
protected:
    static constexpr int items = 60000;
    static constexpr const char* anItemsCode = "478001000017";
    static void SetUpTestSuite() {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "snapshot")), false);
        // Made by the server in one statement: row by row from here takes minutes.
        catalogue_->admin().execute(
            "execute block as declare i integer = 1; begin while (i <= " + std::to_string(items) +
            ") do begin "
            "insert into CTLG_ITM_ITEMS_REF values (:i, 'I-' || :i, 'Товар номер ' || :i, 12, 0); "
            "insert into ctlg_itm_barcodes_ref values (:i, :i, '47800' || (1000000 + :i), 0); "
            "insert into CTLG_ITM_PRICES_REF values (3 * :i, :i, 1, 1000 + :i); "
            "insert into CTLG_ITM_PRICES_REF values (3 * :i + 1, :i, 2, 900 + :i); "
            "insert into CTLG_ITM_PRICES_REF values (3 * :i + 2, :i, 3, 950.5 + :i); "
            "i = i + 1; end end");
    }
    static void TearDownTestSuite() { catalogue_.reset(); }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "price-snapshot-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        copy_ = folder_ / "copy.fdb";
        std::ofstream(folder_ / "dbConnection.ini") << catalogue_->iniText();
        std::ofstream(folder_ / "config.ini")
            << "[MAIN]\noffline_snapshot=" << copy_.string() << "\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string snapshot() const {
        return "'" PRICE_SNAPSHOT_PATH "' --settings '" + folder_.string() + "'";
    }
    std::string offlineLookup() const {
        return "'" PRICE_LOOKUP_PATH "' --settings '" + folder_.string() + "' --offline " +
               anItemsCode;
    }
    fs::path newCopyOf(pid_t pid) const {
        return catalogue::newCopyPath(copy_, static_cast<std::uint64_t>(pid));
    }
    // The new copies beside the copy.
    std::vector<fs::path> newCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (catalogue::newCopyProcess(copy_, entry.path()))
                found.push_back(entry.path());
        return found;
    }
    // Waits until the run's new copy holds at least that many bytes (it has
    // cleared the folder before making it); false when the run ended first.
    bool waitForNewCopy(SnapshotRun& run, std::uintmax_t atLeastBytes = 0) {
        // A copy starts within a second or two; the bound is for a hung server.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::error_code error;
            const std::uintmax_t bytes = fs::file_size(newCopyOf(run.pid()), error);
            if (!error && bytes >= atLeastBytes)
                return true;
            if (run.ended() || std::chrono::steady_clock::now() > bound)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Settings beside the others that reach the server through `proxy`, for the same copy.
    fs::path throughProxySettings(const FaultProxy& proxy) const {
        const fs::path folder = folder_ / "through-proxy";
        fs::create_directories(folder);
        std::ofstream(folder / "dbConnection.ini")
            << replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port()));
        fs::copy_file(folder_ / "config.ini", folder / "config.ini",
                      fs::copy_options::overwrite_existing);
        return folder;
    }

    static inline std::unique_ptr<ScratchCatalogue> catalogue_;
    fs::path folder_;
    fs::path copy_;
};

// Runs stopped at random moments of their copy: SIGTERM, SIGINT and SIGHUP
// leave no file behind and end the run killed by the signal; a SIGKILLed
// run leaves its new copy, which the next run removes and names. The copy in
// place stays as it was and answers.
TEST_F(PriceSnapshotStops, AStoppedRunLeavesNothingAndAKilledOnesFileGoesAtTheNext) {
    std::chrono::steady_clock::duration copying{};
    {
        SnapshotRun whole(folder_, folder_ / "whole.log");
        ASSERT_TRUE(waitForNewCopy(whole)) << whole.output();
        const auto made = std::chrono::steady_clock::now();
        ASSERT_EQ(whole.wait(), 0) << whole.output();
        copying = std::chrono::steady_clock::now() - made;
    }
    auto inPlace = fs::last_write_time(copy_);
    const std::uint32_t seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<int> signals;
    for (int i = 0; i < 6; ++i)
        signals.insert(signals.end(), {SIGTERM, SIGKILL});
    signals.insert(signals.end(), {SIGINT, SIGHUP});
    std::shuffle(signals.begin(), signals.end(), random);
    // Anywhere from the new copy's creation to the end of a whole run's copy.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(copying).count());

    fs::path leftByLastRun;
    int stopped = 0, killedFiles = 0;
    std::uintmax_t killedBytes = 0;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const int signal = signals[i];
        SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(signal));
        SnapshotRun run(folder_, folder_ / ("run" + std::to_string(i) + ".log"));
        ASSERT_TRUE(waitForNewCopy(run)) << run.output();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(run.pid(), signal);
        const int status = run.wait();
        const std::string out = run.output();
        if (!leftByLastRun.empty()) {
            EXPECT_NE(out.find("price-snapshot: " + leftByLastRun.string() + " removed ("),
                      std::string::npos)
                << out;
        }
        leftByLastRun.clear();
        const std::vector<fs::path> left = newCopies();
        if (fs::last_write_time(copy_) != inPlace) {
            // The signal came once the new copy was in place: it ended
            // there, or on its way out (a sanitizer's check at the exit).
            EXPECT_TRUE(WIFEXITED(status) ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == signal)
                << status << "\n"
                << out;
            EXPECT_TRUE(left.empty());
            inPlace = fs::last_write_time(copy_);
            continue;
        }
        ++stopped;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << "\n" << out;
        if (signal == SIGKILL) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0], newCopyOf(run.pid()));
            leftByLastRun = left[0];
            ++killedFiles;
            killedBytes += fs::file_size(left[0]);
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
            EXPECT_NE(out.find("price-snapshot: no new copy, the previous one stays: stopped by "
                               "SIG"),
                      std::string::npos)
                << out;
        }
    }
    std::printf("[ measured ] %d of %zu runs stopped inside their copy; %d new copies left by "
                "SIGKILL (%.1f MB), each removed by the next run; none left by the other signals\n",
                stopped, signals.size(), killedFiles, static_cast<double>(killedBytes) / 1e6);
    EXPECT_GE(stopped, static_cast<int>(signals.size()) / 2); // most signals land inside a copy

    const ToolRun last = run(snapshot());
    EXPECT_EQ(last.status, 0) << last.out;
    if (!leftByLastRun.empty()) {
        EXPECT_NE(last.out.find(leftByLastRun.string() + " removed ("), std::string::npos)
            << last.out;
    }
    EXPECT_TRUE(newCopies().empty());
    EXPECT_EQ(run(offlineLookup()).status, 0);
}

// A new copy that a running copy writes is never removed: not by a second
// run while the first waits on a server that has stopped answering in the
// middle of its copy, nor when its name's process is gone but the file is
// held (a run in another PID namespace sharing the folder). One named by a
// live process that holds nothing (its id handed on) is removed.
TEST_F(PriceSnapshotStops, AFileARunningCopyHoldsIsLeftAlone) {
    FaultProxy server;
    const fs::path throughProxy = throughProxySettings(server);
    SnapshotRun first(throughProxy, folder_ / "first.log");
    // Some pages in: the engine has made the database over the held file.
    ASSERT_TRUE(waitForNewCopy(first, 100000)) << first.output();
    server.setMode(FaultProxy::Mode::Frozen);
    const ToolRun second = run(snapshot());
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_NE(
        second.out.find(newCopyOf(first.pid()).string() + " left alone: a running copy holds it"),
        std::string::npos)
        << second.out;
    EXPECT_TRUE(fs::exists(newCopyOf(first.pid())));
    server.setMode(FaultProxy::Mode::Forward);
    EXPECT_EQ(first.wait(), 0) << first.output();
    EXPECT_TRUE(newCopies().empty());
    EXPECT_EQ(run(offlineLookup()).status, 0);

    // pid 1 always runs; the forked child's id has no process once reaped.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    {
        // Held by this process, under the name of one that is gone: the lock
        // goes with the file.
        const catalogue::NewCopyFile held(copy_);
        fs::rename(held.path(), newCopyOf(child));
        std::ofstream(newCopyOf(1)) << "left";
        const ToolRun third = run(snapshot());
        EXPECT_EQ(third.status, 0) << third.out;
        EXPECT_NE(
            third.out.find(newCopyOf(child).string() + " left alone: a running copy holds it"),
            std::string::npos)
            << third.out;
        EXPECT_NE(third.out.find(newCopyOf(1).string() + " removed (0.0 MB), left by a run that "
                                                         "has ended"),
                  std::string::npos)
            << third.out;
        EXPECT_EQ(newCopies(), std::vector<fs::path>{newCopyOf(child)});
        fs::rename(newCopyOf(child), held.path()); // for its destructor
    }
    EXPECT_TRUE(newCopies().empty());
}

// A run whose server stops answering in the middle of the copy cannot reach
// its next row: SIGTERM removes its new copy all the same, while the engine
// holds the file open, and the run ends killed by it at the end of its grace.
// A stop signal that comes as the run ends, its copy in place: the run ends
// either way, never by touching what the exit has already freed (under the
// sanitizers: a use after free on the stop thread in 4 of these 10 runs).
TEST_F(PriceSnapshotStops, ASignalAsTheRunEndsIsHarmless) {
    // Embedded: the engine's own shutdown at the exit makes the moment long.
    ScratchCatalogue small(embeddedIni((folder_ / "small.fdb").string()));
    small.admin().close(); // the file is the runs' alone until the drop
    const fs::path settings = folder_ / "small";
    fs::create_directories(settings);
    std::ofstream(settings / "dbConnection.ini") << small.iniText();
    fs::copy_file(folder_ / "config.ini", settings / "config.ini");
    for (int i = 0; i < 10; ++i) {
        SnapshotRun run(settings, folder_ / "small.log");
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (run.output().find(" in place at ") == std::string::npos && !run.ended() &&
               std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Each run a little later into its exit.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * i));
        ::kill(run.pid(), SIGTERM);
        const int status = run.wait();
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
            << status << "\n"
            << run.output();
    }
    EXPECT_TRUE(newCopies().empty());
}

TEST_F(PriceSnapshotStops, SigtermRemovesTheNewCopyOfARunStuckOnTheServer) {
    FaultProxy server;
    SnapshotRun stuck(throughProxySettings(server), folder_ / "stuck.log");
    ASSERT_TRUE(waitForNewCopy(stuck, 100000)) << stuck.output();
    server.setMode(FaultProxy::Mode::Frozen);
    ::kill(stuck.pid(), SIGTERM);
    const int status = stuck.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(newCopies().empty());
    EXPECT_NE(stuck.output().find("stopped by SIGTERM; removed " + newCopyOf(stuck.pid()).string()),
              std::string::npos)
        << stuck.output();
}
