// price-lookup run as a separate program against the test server.
#include "support/FaultProxy.h"
#include "support/TestCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    std::string tool() const {
        return "'" PRICE_LOOKUP_PATH "' --settings '" + folder_.string() + "'";
    }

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
    EXPECT_EQ(run("'" PRICE_LOOKUP_PATH "' --settings").status, 2);
    const ToolRun help = run("'" PRICE_LOOKUP_PATH "' --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: price-lookup [--settings DIR] [--json] [--show-settings] "
                            "[CODE...]"),
              std::string::npos);
    const ToolRun version = run("'" PRICE_LOOKUP_PATH "' --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("price-lookup 1.")) << version.out;
}

// A mistyped folder must not pass for one whose settings are all defaults.
TEST_F(PriceLookup, ASettingsFolderWithoutSettingsIsAnError) {
    const ToolRun missing = run("'" PRICE_LOOKUP_PATH "' --settings /no/such/folder 1");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("'/no/such/folder' does not exist"), std::string::npos);
    const fs::path empty = folder_ / "empty";
    fs::create_directories(empty);
    const ToolRun neither = run("'" PRICE_LOOKUP_PATH "' --settings '" + empty.string() + "' 1");
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.out.find("holds neither config.ini nor dbConnection.ini"), std::string::npos);
    // One of the two files is enough: the other gives its defaults, as at the kiosk.
    fs::remove(folder_ / "config.ini");
    EXPECT_EQ(run(tool() + " --json " + fixture::milk).status, 0);
}

TEST_F(PriceLookup, ShowsTheSettingsInEffectAndWhatWasNotReadAsWritten) {
    // Besides the password's own slips, four that put other text in its
    // place: "=" in it, glued to the name, wrapped, a line break lost.
    writeSettings(
        folder_,
        replaceLine(catalogue_->iniText(), "connection_timeout", "10 password=Sekr3tMerged") +
            "password=" + serverAccess().password + "\nprot=x\npassword: " +
            serverAccess().password + "\npassword\t" + serverAccess().password + "\nPassword " +
            serverAccess().password + "\npassword Sekr3tB==\nPASSWORDSekr3tGlued\nSekr3tOwn\n",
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
    EXPECT_EQ(r.out.find(serverAccess().password), std::string::npos);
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
