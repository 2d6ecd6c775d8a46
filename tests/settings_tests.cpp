#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/FileBytes.h"
#include "settings/IntegerText.h"
#include "settings/MemIniFile.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsError.h"
#include "settings/SettingsPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace settings;

namespace {

class TempFolder {
public:
    // A new folder of its own (create_directory is false for one that exists).
    TempFolder() {
        std::random_device random;
        do
            path_ = fs::temp_directory_path() / ("kiosk-settings-" + std::to_string(random()));
        while (!fs::create_directory(path_));
    }
    ~TempFolder() { fs::remove_all(path_); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

} // namespace

TEST(IntegerText, ConvertsLikeThePlatform) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-2", -2},
        {"  15", 15},
        {"0x10", 16},
        {"0X10", 16},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"--1", std::nullopt},
        {"$G", std::nullopt},
        {"0b1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text), c.expected);
    }
}

TEST(ProfileFile, FollowsTheProfileReaderRules) {
    const ProfileFile ini = ProfileFile::fromBytes("; a comment line\r\n"
                                                   "orphan=before any section\r\n"
                                                   "[Main]\r\n"
                                                   "  Price_Type =   3  \r\n"
                                                   "price_type=4\r\n"
                                                   "quoted=\"  spaced  \"\r\n"
                                                   "single='x'\r\n"
                                                   "unbalanced=\"x'\r\n"
                                                   "bare key\r\n"
                                                   "eq=a=b\r\n"
                                                   ";currency_name=commented\r\n"
                                                   "[other]\n"
                                                   "currency_name=wrong section\n"
                                                   "[MAIN]\n"
                                                   "currency_name=second MAIN section\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"MAIN", "price_type", "3"}, // case-insensitive, blanks dropped, first wins
        {"main", "PRICE_TYPE", "3"},
        {"MAIN", "quoted", "  spaced  "}, // one pair of quotes removed, inside kept
        {"MAIN", "single", "x"},
        {"MAIN", "unbalanced", "\"x'"},
        {"MAIN", "bare key", "default"},
        {"MAIN", "eq", "a=b"},
        {"MAIN", "currency_name", "second MAIN section"},
        {"MAIN", "orphan", "default"},
        {"MAIN", "missing", "default"},
        {"NOSUCH", "price_type", "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected);
    }
}

TEST(ProfileFile, ReadsEveryEncodingShopStaffSave) {
    const std::string plain = "[MAIN]\r\ncurrency_name=сум\r\n";
    const std::string cases[] = {
        plain,
        "\xEF\xBB\xBF" + plain,
        utf16le(u"[MAIN]\r\ncurrency_name=сум\r\n"),
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(ProfileFile::fromBytes(bytes).readString("MAIN", "currency_name", "?"), "сум");
}

TEST(ProfileFile, LimitsValuesTo2047Characters) {
    const std::string longValue(5000, 'a');
    const ProfileFile ini =
        ProfileFile::fromBytes("[MAIN]\nk=" + longValue + "\nc=" + std::string(3000, 'x') + "ы\n");
    EXPECT_EQ(ini.readString("MAIN", "k", ""), std::string(2047, 'a'));
    EXPECT_EQ(ini.readString("MAIN", "c", "").size(), 2047u);
    // The limit counts characters, not bytes: a Cyrillic value keeps 2047 letters.
    std::string cyrillic;
    for (int i = 0; i < 3000; ++i)
        cyrillic += "ж";
    EXPECT_EQ(ProfileFile::fromBytes("[MAIN]\nk=" + cyrillic).readString("MAIN", "k", "").size(),
              2047u * 2);
}

TEST(ProfileFile, BadInputGivesDefaults) {
    TempFolder folder;
    const std::string binary("\x00\x01\xFF\xFE\x00[MAIN\x00]\x80\x81=\xC0\xAF", 16);
    const fs::path cases[] = {
        folder.path() / "missing.ini",
        folder.write("empty.ini", ""),
        folder.write("binary.ini", binary),
        folder.write("huge.ini", "[MAIN]\nprice_type=7\n" + std::string(2 * 1024 * 1024, ';')),
        folder.path(), // a folder, not a file
    };
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        const DisplaySettings s = readDisplaySettings(path);
        EXPECT_EQ(s.showQuantity, 0);
        EXPECT_EQ(s.priceType, 1);
        EXPECT_EQ(s.currencyName, "сум");
    }
    // Invalid UTF-8 spoils only what it touches.
    const ProfileFile ini = ProfileFile::fromBytes("[MAIN]\nbad=\xC3\x28x\nprice_type=5\n");
    EXPECT_EQ(ini.readString("MAIN", "bad", ""), "\xEF\xBF\xBD(x");
    EXPECT_EQ(ini.readString("MAIN", "price_type", ""), "5");
}

TEST(DisplaySettings, ReadsTheKeys) {
    TempFolder folder;
    const struct {
        const char* file;
        std::int32_t showQuantity;
        std::int32_t priceType;
        const char* currency;
        std::int32_t barcodeFirst;
        bool barcodeFirstAuto = false;
        std::int32_t keepConnection = 0;
    } cases[] = {
        {"[MAIN]\nshow_quantity=0x10\nprice_type=$1F\ncurrency_name=  UZS  \n", 16, 31, "UZS", 0},
        {"[MAIN]\nshow_quantity=1\nprice_type=abc\n", 1, 1, "сум", 0},
        {"[MAIN]\nprice_type=-2\ncurrency_name=\n", 0, -2, "", 0},
        {"[MAIN]\nshow_quantity=256\nprice_type=99999999999\ncurrency_name=\" руб \"\n", 256, 1,
         "руб", 0},
        {"[main]\r\nSHOW_QUANTITY = 2\r\n", 2, 1, "сум", 0},
        {"[MAIN]\nbarcode_first=1\n", 0, 1, "сум", 1},
        {"[MAIN]\nBARCODE_FIRST = $10\n", 0, 1, "сум", 16},
        {"[MAIN]\nbarcode_first=-1\n", 0, 1, "сум", -1},
        {"[MAIN]\nbarcode_first=yes\n", 0, 1, "сум", 0},
        {"[MAIN]\nbarcode_first=1.0\n", 0, 1, "сум", 0},
        {"[MAIN]\nbarcode_first=\n", 0, 1, "сум", 0},
        {"[OTHER]\nbarcode_first=1\n", 0, 1, "сум", 0},
        {"[MAIN]\nbarcode_first=auto\n", 0, 1, "сум", 0, true},
        {"[MAIN]\nbarcode_first = AUTO \n", 0, 1, "сум", 0, true},
        {"[MAIN]\nbarcode_first=automatic\n", 0, 1, "сум", 0, false},
        {"[MAIN]\nshow_quantity=auto\n", 0, 1, "сум", 0, false},
        {"[MAIN]\nkeep_connection=1\n", 0, 1, "сум", 0, false, 1},
        {"[MAIN]\nkeep_connection=yes\n", 0, 1, "сум", 0, false, 0},
        {"[OTHER]\nkeep_connection=1\n", 0, 1, "сум", 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const DisplaySettings s = readDisplaySettings(folder.write("config.ini", c.file));
        EXPECT_EQ(s.showQuantity, c.showQuantity);
        EXPECT_EQ(s.priceType, c.priceType);
        EXPECT_EQ(s.currencyName, c.currency);
        EXPECT_EQ(s.barcodeFirst, c.barcodeFirst);
        EXPECT_EQ(s.barcodeFirstAuto, c.barcodeFirstAuto);
        EXPECT_EQ(s.keepConnection, c.keepConnection);
    }
    // "auto" is a value as written, not one that could not be read.
    const auto automatic =
        readDisplaySettingsWithReport(folder.write("config.ini", "[MAIN]\nbarcode_first=auto\n"));
    EXPECT_TRUE(automatic.report.diagnostics.empty());
    EXPECT_EQ(automatic.report.inEffect[3].value, "auto");
    EXPECT_EQ(automatic.report.inEffect[3].line, 2);
}

TEST(DisplaySettings, ReadsTheSpeechKeys) {
    TempFolder folder;
    const struct {
        const char* file;
        std::int32_t speak;
        const char* voice;
        std::int32_t volume;
    } cases[] = {
        {"[MAIN]\n", 0, "ru", 100},
        {"[MAIN]\nspeak=1\n", 1, "ru", 100},
        {"[MAIN]\nspeak=yes\n", 0, "ru", 100},
        {"[MAIN]\nSPEAK = 0x1\nspeech_voice= ru+f3 \nspeech_volume=40\n", 1, "ru+f3", 40},
        {"[MAIN]\nspeak=1\nspeech_voice=\nspeech_volume=loud\n", 1, "", 100},
        {"[OTHER]\nspeak=1\n", 0, "ru", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const DisplaySettings s = readDisplaySettings(folder.write("config.ini", c.file));
        EXPECT_EQ(s.speak, c.speak);
        EXPECT_EQ(s.speechVoice, c.voice);
        EXPECT_EQ(s.speechVolume, c.volume);
    }
    EXPECT_EQ(speechVolumeInRange(-5), 0);
    EXPECT_EQ(speechVolumeInRange(0), 0);
    EXPECT_EQ(speechVolumeInRange(55), 55);
    EXPECT_EQ(speechVolumeInRange(100), 100);
    EXPECT_EQ(speechVolumeInRange(250), 100);
}

// dbConnection.ini is read before every scan only when it may have changed:
// a file rewritten in place with the same size, given an old time, replaced
// or removed counts as changed, and so does one written just now, whose
// times the file system's coarse clock may not tell from the last write's.
TEST(FileIdentity, TellsEveryChangeAndTrustsOnlySettledFiles) {
    TempFolder folder;
    const fs::path file = folder.write("dbConnection.ini", "[CONNECTION]\nport=3050\n");
    FileIdentity fresh;
    EXPECT_FALSE(fresh.unchanged(file));
    EXPECT_FALSE(fresh.unchanged(file)); // written just now: not trusted yet

    FileIdentity identity(std::chrono::milliseconds::zero()); // every file settled
    const auto tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    const struct {
        const char* label;
        std::function<void()> change;
    } changes[] = {
        {"rewritten in place, same size",
         [&] { folder.write("dbConnection.ini", "[CONNECTION]\nport=3051\n"); }},
        {"modification time set back",
         [&] { fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1)); }},
        {"replaced by another file",
         [&] {
             folder.write("other.ini", "[CONNECTION]\nport=3050\n");
             fs::rename(folder.path() / "other.ini", file);
         }},
    };
    EXPECT_FALSE(identity.unchanged(file)); // never at the first look
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(identity.unchanged(file));
        tick();
        c.change();
        EXPECT_FALSE(identity.unchanged(file));
    }
    fs::remove(file);
    EXPECT_FALSE(identity.unchanged(file));
    EXPECT_FALSE(identity.unchanged(file));
}

// The shopper's additions are off unless named: their defaults are today's kiosk.
TEST(DisplaySettings, ShopperKeys) {
    TempFolder folder;
    const DisplaySettings defaults = readDisplaySettings(folder.write("config.ini", "[MAIN]\n"));
    EXPECT_EQ(defaults.notFoundText, "");

    const DisplaySettings set = readDisplaySettings(
        folder.write("config.ini", "[MAIN]\nnot_found_text = \" ТОВАР НЕ НАЙДЕН \"\n"
                                   "NOT_FOUND_TEXT=second line does not count\n"));
    EXPECT_EQ(set.notFoundText, "ТОВАР НЕ НАЙДЕН");

    const auto [settings, report] =
        readDisplaySettingsWithReport(folder.write("config.ini", "[MAIN]\nnot_found_text\n"));
    EXPECT_EQ(settings.notFoundText, "");
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].text, "not_found_text: no value, \"\" used");
}

TEST(DisplaySettings, StockPanelFollowsTheLowByte) {
    EXPECT_FALSE(stockPanelVisible(0));
    EXPECT_TRUE(stockPanelVisible(1));
    EXPECT_TRUE(stockPanelVisible(2));
    EXPECT_FALSE(stockPanelVisible(256));
    EXPECT_TRUE(stockPanelVisible(257));
    EXPECT_TRUE(stockPanelVisible(-1));
}

TEST(MemIniFile, FollowsTheInMemoryReaderRules) {
    const MemIniFile ini = MemIniFile::fromBytes("\xEF\xBB\xBF"
                                                 "database=before any section\n"
                                                 "[connection]\r\n"
                                                 "  DATABASE   =   /data/shop.fdb  \r\n"
                                                 "port=3050\n"
                                                 "port=3051\n"
                                                 "password=p=ss\"wörd'\n"
                                                 "; user_id=commented\n"
                                                 "user_id\n"
                                                 "data_source=host\n"
                                                 "data_source\n"
                                                 "[OTHER]\n"
                                                 "Protocol=wrong section\n"
                                                 "[Connection]\n"
                                                 "Protocol=  local \n"
                                                 "[ CONNECTION ]\n"
                                                 "connection_timeout='5'\n");
    const struct {
        const char* key;
        const char* expected;
    } cases[] = {
        {"database", "/data/shop.fdb"}, {"port", "3051"}, // the later line counts
        {"password", "p=ss\"wörd'"},                      // whole after the first "=", quotes kept
        {"user_id", "error"},                             // a key without a value gives the default
        {"data_source", "error"},                         // ... also when it comes later
        {"Protocol", "local"},                            // a later header continues the section
        {"connection_timeout", "'5'"},  {"missing", "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.readString("CONNECTION", c.key, "error"), c.expected);
    }
}

TEST(MemIniFile, MissingOrOversizedFileIsEmptyUnreadableFileIsAnError) {
    TempFolder folder;
    EXPECT_EQ(MemIniFile(folder.path() / "none.ini").readString("CONNECTION", "port", "error"),
              "error");
    const fs::path huge =
        folder.write("huge.ini", "[CONNECTION]\nport=1\n" + std::string(2 * 1024 * 1024, '\n'));
    EXPECT_EQ(MemIniFile(huge).readString("CONNECTION", "port", "error"), "error");
    const fs::path withBom = folder.write("bom.ini", "\xEF\xBB\xBF[CONNECTION]\npassword=пароль\n");
    EXPECT_EQ(MemIniFile(withBom).readString("CONNECTION", "password", "error"), "пароль");

    EXPECT_THROW(MemIniFile{folder.path()}, SettingsError);
#ifndef _WIN32
    if (::geteuid() != 0) { // root reads any file
        const fs::path locked = folder.write("locked.ini", "[CONNECTION]\n");
        fs::permissions(locked, fs::perms::none);
        EXPECT_THROW(MemIniFile{locked}, SettingsError);
    }
#endif
}

TEST(SettingsPaths, AreBesideTheProgramFileNotTheWorkingFolder) {
    const fs::path previous = fs::current_path();
#ifdef _WIN32
    fs::current_path("C:\\");
    EXPECT_TRUE(fs::is_regular_file(settingsFolder().parent_path() / "settings_tests.exe"));
    EXPECT_EQ(settingsFolder().filename(), "bin");
#else
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    fs::current_path("/");
    EXPECT_EQ(settingsFolder(), exe.parent_path() / "bin");
#endif
    fs::current_path(previous);
}

namespace {

std::vector<std::string> described(const SettingsReport& report) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : report.diagnostics)
        lines.push_back(describe(report.file, d));
    return lines;
}

} // namespace

TEST(DisplaySettingsReport, NamesEveryValueNotTakenAsWritten) {
    const struct {
        const char* name;
        std::string config;
        std::vector<std::string> expected;
    } cases[] = {
        {"as written", "[MAIN]\nprice_type=2\nshow_quantity=$10\ncurrency_name= UZS \n", {}},
        {"decimal point",
         "[MAIN]\r\n\r\nprice_type=2.0\r\n",
         {"config.ini:3: price_type=2.0: not a whole number, 1 used"}},
        {"too large",
         "[MAIN]\nshow_quantity=4294967296\n",
         {"config.ini:2: show_quantity=4294967296: not a whole number, 0 used"}},
        {"no value",
         "[MAIN]\nprice_type\ncurrency_name\n",
         {"config.ini:2: price_type: no value, 1 used",
          "config.ini:3: currency_name: no value, \"сум\" used"}},
        {"empty value", "[MAIN]\nprice_type=\n", {"config.ini:2: price_type: no value, 1 used"}},
        {"typo and repeat",
         "[main]\nprice_tipe=3\nPRICE_TYPE=4\nprice_type=5\n",
         {"config.ini:2: price_tipe: unknown key, ignored",
          "config.ini:4: price_type: given again, ignored; line 3 counts"}},
        {"other section",
         "[MIAN]\nprice_type=2\n[MAIN]\n",
         {"config.ini:2: section [MIAN] is not read; only [MAIN] is"}},
        {"long currency",
         "[MAIN]\ncurrency_name=" + std::string(2100, 'x') + "\n",
         {"config.ini:2: currency_name: longer than 2047 characters, cut"}},
        {"not UTF-8",
         "[MAIN]\ncurrency_name=\xC3\n",
         {"config.ini: not UTF-8 text: the bytes that are not were read as U+FFFD"}},
        {"NUL in a value",
         std::string("[MAIN]\ncurrency_name=s\0m\n", 25),
         {"config.ini:2: currency_name: the value holds a NUL character"}},
        {"NUL in a name",
         std::string("[MAIN]\nprice\0type=2\n", 20),
         {"config.ini:2: price\\0…: a NUL character in the name, line ignored"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto read = readDisplaySettingsWithReport(folder.write("config.ini", c.config));
        EXPECT_EQ(described(read.report), c.expected);
        // The report describes the reading; it never changes what is read.
        const DisplaySettings plain = readDisplaySettings(folder.path() / "config.ini");
        EXPECT_EQ(read.settings.priceType, plain.priceType);
        EXPECT_EQ(read.settings.currencyName, plain.currencyName);
    }
}

TEST(DisplaySettingsReport, SaysWhereEachValueCameFrom) {
    TempFolder folder;
    const auto read = readDisplaySettingsWithReport(
        folder.write("config.ini", utf16le(u"[MAIN]\r\nprice_type=7\r\nshow_quantity=x\r\n")));
    ASSERT_EQ(read.report.inEffect.size(), std::size(displayKeys));
    EXPECT_EQ(read.report.inEffect[0].key, "show_quantity");
    EXPECT_EQ(read.report.inEffect[0].value, "0");
    EXPECT_EQ(read.report.inEffect[0].line, 0); // not usable: the default
    EXPECT_EQ(read.report.inEffect[1].value, "7");
    EXPECT_EQ(read.report.inEffect[1].line, 2);
    EXPECT_EQ(read.report.inEffect[2].value, "сум");
    EXPECT_EQ(read.report.inEffect[2].line, 0);

    const auto missing = readDisplaySettingsWithReport(folder.path() / "none.ini");
    EXPECT_EQ(described(missing.report),
              std::vector<std::string>{"none.ini: not found: every default used"});
    fs::create_directory(folder.path() / "dir.ini");
    const auto unreadable = readDisplaySettingsWithReport(folder.path() / "dir.ini");
    ASSERT_EQ(unreadable.report.diagnostics.size(), 1u);
    EXPECT_NE(unreadable.report.diagnostics[0].text.find("Cannot read file"), std::string::npos);
}

TEST(ConnectionSettingsReport, MasksThePasswordAndNamesWhatDoesNotCount) {
    const MemIniFile ini = MemIniFile::fromBytes("[CONNECTION]\r\n"
                                                 "database=/db/a.fdb\r\n"
                                                 "pasword=TopSecret1\r\n"
                                                 "password=TopSecret2\r\n"
                                                 "PORT=3050\r\n"
                                                 "port = 3051\r\n"
                                                 "Protocol\r\n"
                                                 "[OTHER]\r\n"
                                                 "password=TopSecret3\r\n");
    SettingsReport report = connectionSettingsReport(ini);
    report.file = "dbConnection.ini";
    EXPECT_EQ(described(report),
              (std::vector<std::string>{
                  "dbConnection.ini:3: unknown key, ignored (the line is not shown)",
                  "dbConnection.ini:5: PORT: given again on line 6, which counts",
                  "dbConnection.ini:7: Protocol: no value, the default used",
                  "dbConnection.ini:9: in a section that is not read; only [CONNECTION] is",
              }));
    std::map<std::string, std::pair<std::string, int>> inEffect;
    for (const SettingInEffect& s : report.inEffect) {
        inEffect[s.key] = {s.value, s.line};
        EXPECT_EQ(s.value.find("TopSecret"), std::string::npos);
    }
    EXPECT_EQ(inEffect["database"], std::make_pair(std::string("/db/a.fdb"), 2));
    EXPECT_EQ(inEffect["password"], std::make_pair(std::string(maskedValue), 4));
    EXPECT_EQ(inEffect["port"], std::make_pair(std::string("3051"), 6));
    EXPECT_EQ(inEffect["Protocol"], std::make_pair(std::string("TCPIP"), 0));
    EXPECT_EQ(inEffect["user_id"], std::make_pair(std::string("error"), 0));
    for (const Diagnostic& d : report.diagnostics)
        EXPECT_EQ(d.text.find("TopSecret"), std::string::npos);

    const MemIniFile utf16 = MemIniFile::fromBytes(utf16le(u"[CONNECTION]\r\nport=1\r\n"));
    ASSERT_FALSE(connectionSettingsReport(utf16).diagnostics.empty());
    EXPECT_EQ(connectionSettingsReport(utf16).diagnostics[0].text,
              "UTF-16 text where UTF-8 is expected: its settings are not seen");
}

// An admin's slip can put the password anywhere: after a known key without
// "=", glued to its name, on a line of its own, in another key's value. The
// notes name lines by number and keys only by their known names, and a value
// is shown up to "password" only.
TEST(ConnectionSettingsReport, NeverQuotesAPasswordWrittenByMistake) {
    const struct {
        const char* label;
        std::string lines;                        // after the section's header, before "password=x"
        std::vector<std::string> notes;           // how each note starts, with its line
        std::map<std::string, std::string> shown; // values in effect
    } cases[] = {
        {"colon", "password: TopSecret", {"2: password: no \"=\" after the name"}, {}},
        {"tab", "password\tTopSecret", {"2: password: no \"=\" after the name"}, {}},
        {"blank", "Password TopSecret", {"2: Password: no \"=\" after the name"}, {}},
        {"capitals", "PASSWORD:TopSecret", {"2: PASSWORD: no \"=\" after the name"}, {}},
        {"another key", "user_id -TopSecret", {"2: user_id: no \"=\" after the name"}, {}},
        {"typo", "databse /db/a.fdb", {"2: unknown key, ignored"}, {}},
        {"\"=\" in the value",
         "password TopSecret==",
         {"2: password: no \"=\" after the name"},
         {}},
        {"glued", "PASSWORDTopSecretGlued", {"2: unknown key, ignored"}, {}},
        {"glued, then \"=\"", "passwordTopSecret=x", {"2: unknown key, ignored"}, {}},
        {"part of a key", "db_password=TopSecret", {"2: unknown key, ignored"}, {}},
        {"wrapped", "TopSecretOwn", {"2: unknown key, ignored"}, {}},
        {"looks like a section", "[TopSecret]", {"3: in a section that is not read"}, {}},
        {"NUL in the name",
         std::string("TopSecret\0x=1", 13),
         {"2: a NUL character in the name, line ignored"},
         {}},
        {"lost line break",
         "user_id=KIOSK password=TopSecret",
         {"2: user_id: shown up to \"password\" only"},
         {{"user_id", "KIOSK ********"}}},
        {"lost line break, other case",
         "user_id=KIOSK PassWord=TopSecret",
         {"2: user_id: shown up to \"password\" only"},
         {{"user_id", "KIOSK ********"}}},
        {"in the database",
         "database=/db/a.fdb password=TopSecret",
         {"2: database: shown up to \"password\" only"},
         {{"database", "/db/a.fdb ********"}}},
        {"in the server",
         "data_source=srv;PASSWORD=TopSecret",
         {"2: data_source: shown up to \"password\" only"},
         {{"data_source", "srv;********"}}},
        {"after a U+FEFF",
         "database=\xEF\xBB\xBF/db password=TopSecret",
         {"2: database: shown up to \"password\" only"},
         {{"database", "\xEF\xBB\xBF/db ********"}}},
        // The rule knows no harmless "password": a file name is cut too.
        {"a file name",
         "database=/db/password.fdb",
         {"2: database: shown up to \"password\" only"},
         {{"database", "/db/********"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsReport report = connectionSettingsReport(
            MemIniFile::fromBytes("[CONNECTION]\n" + c.lines + "\npassword=x\n"));
        report.file = "dbConnection.ini";
        std::vector<std::string> shown = described(report);
        EXPECT_EQ(shown.size(), c.notes.size()) << ::testing::PrintToString(shown);
        for (std::size_t i = 0; i < std::min(shown.size(), c.notes.size()); ++i)
            EXPECT_TRUE(shown[i].starts_with("dbConnection.ini:" + c.notes[i])) << shown[i];
        for (const SettingInEffect& s : report.inEffect) {
            if (const auto expected = c.shown.find(s.key); expected != c.shown.end()) {
                EXPECT_EQ(s.value, expected->second);
            }
            shown.push_back(s.key + "=" + s.value);
        }
        for (const std::string& text : shown)
            EXPECT_EQ(text.find("TopSecret"), std::string::npos) << text;
    }
}
