// dbConnection.ini reader with the connection's parameter list and database
// name: any file gives trimmed UTF-8 values that land whole, each in its own
// line of the ten, in order; values written into a file read back exactly,
// the later line of a key counting. Its report and refusals quote no byte of
// a password written by mistake anywhere in the file, and of the other keys'
// values nothing from "password" on.
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "catalogue/Connection.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/DatabaseName.h"
#include "catalogue/client/DatabaseError.h"
#include "settings/ConnectionSettings.h"
#include "settings/IntegerText.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsReport.h"
#include "settings/Text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace keys = settings::connection;
using settings::MemIniFile;

struct Parameter {
    std::string_view name; // the parameter line's name; fixed lines have no key
    const keys::Key* key;
    std::string_view fixedValue;
};
constexpr std::array<Parameter, 10> parameterLines{{
    {"Database", &keys::database, {}},
    {"User_Name", &keys::userId, {}},
    {"Password", &keys::password, {}},
    {"Server", &keys::dataSource, {}},
    {"Port", &keys::port, {}},
    {"CharacterSet", nullptr, "utf8"},
    {"DriverID", nullptr, "FB"},
    {"Protocol", &keys::protocol, {}},
    {"LoginTimeOut", &keys::connectionTimeout, {}},
    {"Pooled", nullptr, "false"},
}};
constexpr std::array<const keys::Key*, 7> allKeys{
    &keys::database, &keys::userId,   &keys::password,         &keys::dataSource,
    &keys::port,     &keys::protocol, &keys::connectionTimeout};

std::string read(const MemIniFile& ini, const keys::Key& key) {
    return ini.readString(keys::section, key.name, key.defaultValue);
}

void checkDatabaseName(const catalogue::Connection& connection, const MemIniFile& ini) {
    const std::string database = read(ini, keys::database);
    const std::string server = read(ini, keys::dataSource);
    const std::string port = read(ini, keys::port);
    const std::string protocol = read(ini, keys::protocol);
    const std::string name = connection.databaseName();
    const std::string portText = std::to_string(settings::parseInteger(port).value_or(0));

    fuzz::check(fuzz::isValidUtf8(name), "database name is valid UTF-8", name);
    std::string expected;
    switch (catalogue::parseProtocol(protocol)) {
    case catalogue::Protocol::NetBEUI:
        expected = "\\\\" + server + "@" + portText + "\\" + database;
        break;
    case catalogue::Protocol::SPX:
        expected = server + "@" + database;
        break;
    case catalogue::Protocol::TCPIP:
        expected = server + "/" + portText + ":" + database;
        break;
    case catalogue::Protocol::Local:
        expected = server.empty() ? database : server + "/" + portText + ":" + database;
        break;
    }
    fuzz::check(name == expected, "database name has the protocol's form", name);
    fuzz::check(!catalogue::usesTcp(protocol, server) ||
                    name == server + "/" + portText + ":" + database,
                "a TCP connection names Server/Port:Database", name);
}

bool nulInAKeyName(const MemIniFile& ini) {
    const auto section = settings::foldCase(settings::decodeUtf8(keys::section));
    for (const settings::EntryLine& line : ini.entryLines())
        if (line.key.find('\0') != std::string::npos &&
            settings::foldCase(settings::decodeUtf8(line.section)) == section)
            return true;
    return false;
}

// Every value lands whole in its line, lines in their fixed order; a file
// with a NUL in a key name is refused, and only such a file.
void checkParameterList(const MemIniFile& ini) {
    catalogue::Connection connection;
    try {
        catalogue::configureConnection(connection, ini);
    } catch (const catalogue::DatabaseError& error) {
        fuzz::check(nulInAKeyName(ini), "refused only for a NUL in a key name", error.what());
        return;
    }
    fuzz::check(!nulInAKeyName(ini), "a NUL in a key name is refused");
    fuzz::check(connection.driverName() == "FB", "driver is FB");
    const std::vector<std::string>& lines = connection.params().lines();
    fuzz::check(lines.size() == parameterLines.size(), "ten parameter lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parameter& p = parameterLines[i];
        const std::string value = p.key != nullptr ? read(ini, *p.key) : std::string(p.fixedValue);
        fuzz::check(lines[i] == std::string(p.name) + "=" + value, "line is name=value", lines[i]);
        fuzz::check(connection.params().value(p.name) == value, "parameter reads back whole",
                    lines[i]);
    }
    checkDatabaseName(connection, ini);
}

// Where "password" starts in any letter case; only ASCII letters fold to
// the letters of the word.
std::size_t findPasswordText(std::string_view text) {
    constexpr std::string_view word = "password";
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && (static_cast<unsigned char>(text[i + k]) | 0x20) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

// Every text the report gives: each setting in effect and each note.
std::vector<std::string> reportTexts(const settings::SettingsReport& report) {
    std::vector<std::string> texts;
    for (const settings::SettingInEffect& s : report.inEffect)
        texts.push_back(s.key + "=" + s.value);
    for (const settings::Diagnostic& d : report.diagnostics)
        texts.push_back(settings::describe("dbConnection.ini", d));
    return texts;
}

// The password masked whole; any other value whole, or up to the first
// "password" and then the mask.
void checkShownValues(const MemIniFile& ini, const settings::SettingsReport& report) {
    fuzz::check(report.inEffect.size() == allKeys.size(), "every key in effect");
    for (std::size_t i = 0; i < allKeys.size(); ++i) {
        const keys::Key& key = *allKeys[i];
        const std::string& shown = report.inEffect[i].value;
        fuzz::check(report.inEffect[i].key == key.name, "keys in effect in their order");
        if (key.secret) {
            fuzz::check(shown == settings::maskedValue, "the password is masked", shown);
            continue;
        }
        const std::string value = read(ini, key);
        const std::size_t cut = findPasswordText(value);
        fuzz::check(cut == std::string::npos
                        ? shown == value
                        : shown == value.substr(0, cut) + std::string(settings::maskedValue),
                    "a value is shown up to \"password\"", shown);
    }
}

void checkAnyFile(std::string_view bytes) {
    const MemIniFile ini = MemIniFile::fromBytes(bytes);
    checkShownValues(ini, settings::connectionSettingsReport(ini));
    for (const keys::Key* key : allKeys) {
        const std::string value = read(ini, *key);
        fuzz::check(fuzz::isValidUtf8(value), "value is valid UTF-8", value);
        fuzz::check(fuzz::isTrimmed(value), "value is trimmed", value);
        fuzz::check(value.find_first_of("\r\n") == std::string::npos, "value holds no line break",
                    value);
    }
    checkParameterList(ini);
}

void checkRoundTrip(FuzzedDataProvider& input) {
    const char* lineEnd = input.PickValueInArray({"\r\n", "\n", "\r"});
    std::string file = input.ConsumeBool() ? "\xEF\xBB\xBF" : "";
    auto line = [&](const std::string& text) { file += text + lineEnd; };
    if (input.ConsumeBool())
        line("database=before any section");
    line("[ " + fuzz::withLetterCase(keys::section, input.ConsumeIntegral<std::uint16_t>()) + " ]");

    std::array<std::string, allKeys.size()> expected;
    for (std::size_t i = 0; i < allKeys.size(); ++i) {
        const keys::Key& key = *allKeys[i];
        const std::string spelling =
            fuzz::withLetterCase(key.name, input.ConsumeIntegral<std::uint32_t>());
        expected[i] = std::string(key.defaultValue);
        enum class Form { Omitted, Value, EarlierValueThenValue, ValueThenBareKey, OtherSection };
        switch (input.PickValueInArray({Form::Omitted, Form::Value, Form::EarlierValueThenValue,
                                        Form::ValueThenBareKey, Form::OtherSection})) {
        case Form::Omitted:
            continue;
        case Form::EarlierValueThenValue:
            line(spelling + "=an earlier line, which does not count");
            [[fallthrough]];
        case Form::Value: {
            const std::u32string value = fuzz::consumeText(input, 300);
            const std::string blanks(input.ConsumeIntegralInRange(0, 2), ' ');
            line(blanks + spelling + blanks + "=" + blanks + fuzz::toUtf8(value));
            expected[i] = fuzz::toUtf8(fuzz::trimmed(value));
            break;
        }
        case Form::ValueThenBareKey:
            line(spelling + "=overridden by a line without a value");
            line(spelling);
            break;
        case Form::OtherSection:
            // Another section's key does not count; a later header continues ours.
            line("[Other]");
            line(spelling + "=from another section");
            line("[" + std::string(keys::section) + "]");
            break;
        }
        if (input.ConsumeBool())
            line(";" + std::string(key.name) + "=commented out");
    }

    const MemIniFile ini = MemIniFile::fromBytes(file);
    for (std::size_t i = 0; i < allKeys.size(); ++i)
        fuzz::check(read(ini, *allKeys[i]) == expected[i],
                    "a written value reads back trimmed; the later line counts",
                    read(ini, *allKeys[i]));
    checkParameterList(ini);
}

// The secret is made of private-use characters, which nothing else in the
// file holds, so any of them in a note betrays it: U+E000 to U+F8FF are
// EE 80 80 to EF A3 BF in UTF-8.
constexpr char32_t firstPrivate = 0xE000, lastPrivate = 0xF8FF;

bool holdsPrivateUse(std::string_view utf8) {
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead == 0xEE || (lead == 0xEF && next >= 0x80 && next <= 0xA3))
            return true;
    }
    return false;
}

std::string textWithoutPrivateUse(FuzzedDataProvider& input, std::size_t maxLength) {
    std::u32string text = fuzz::consumeText(input, maxLength);
    for (char32_t& c : text)
        if (c >= firstPrivate && c <= lastPrivate)
            c = U'?';
    return fuzz::toUtf8(text);
}

std::string consumeSecret(FuzzedDataProvider& input) {
    static constexpr char32_t mixedIn[] = {U'=', U' ', U'\t', U':', U';', U'[', U']', U'\0'};
    std::u32string secret(1, input.ConsumeIntegralInRange(firstPrivate, lastPrivate));
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < length; ++i)
        secret.push_back(input.ConsumeBool()
                             ? input.PickValueInArray(mixedIn)
                             : input.ConsumeIntegralInRange(firstPrivate, lastPrivate));
    return fuzz::toUtf8(secret);
}

// A password where an admin's slip puts it: after its key with or without a
// separator, after another known key without "=", on a line of its own, in
// another key's value after a lost line break, in a key that holds
// "password", in a section's name, before a NUL in a name.
void checkMisplacedPassword(FuzzedDataProvider& input) {
    const char* lineEnd = input.PickValueInArray({"\r\n", "\n", "\r"});
    std::string file;
    auto line = [&](const std::string& text) { file += text + lineEnd; };
    auto spelled = [&](const keys::Key& key) {
        return fuzz::withLetterCase(key.name, input.ConsumeIntegral<std::uint32_t>());
    };
    line("[" + fuzz::withLetterCase(keys::section, input.ConsumeIntegral<std::uint16_t>()) + "]");
    for (auto n = input.ConsumeIntegralInRange(0, 3); n > 0; --n)
        line(textWithoutPrivateUse(input, 40));

    const std::string secret = consumeSecret(input);
    const std::string separator =
        input.PickValueInArray({"", " ", "\t", ":", ": ", "=", " = ", "==", " -"});
    const keys::Key& other = *input.PickValueInArray(allKeys);
    enum class Form { AfterItsKey, AfterAnotherKey, OwnLine, LostLineBreak, PartOfAKey, Section };
    std::string slip;
    switch (input.PickValueInArray({Form::AfterItsKey, Form::AfterAnotherKey, Form::OwnLine,
                                    Form::LostLineBreak, Form::PartOfAKey, Form::Section})) {
    case Form::AfterItsKey:
        slip = spelled(keys::password) + separator + secret;
        break;
    case Form::AfterAnotherKey:
        slip = spelled(other) + input.PickValueInArray({" ", "\t", ":", " -"}) + secret;
        break;
    case Form::OwnLine:
        slip = secret;
        break;
    case Form::LostLineBreak:
        slip = spelled(other) + "=" + textWithoutPrivateUse(input, 40) + " " +
               spelled(keys::password) + separator + secret;
        break;
    case Form::PartOfAKey:
        slip = input.PickValueInArray({"db_", "old", ""}) + spelled(keys::password) +
               input.PickValueInArray({"", "_", "2"}) + "=" + secret;
        break;
    case Form::Section:
        slip = "[" + secret + "]";
        break;
    }
    if (input.ConsumeBool())
        slip += std::string("\0x=1", 4);
    line(slip);
    for (auto n = input.ConsumeIntegralInRange(0, 3); n > 0; --n)
        line(textWithoutPrivateUse(input, 40));

    const MemIniFile ini = MemIniFile::fromBytes(file);
    const settings::SettingsReport report = settings::connectionSettingsReport(ini);
    checkShownValues(ini, report);
    for (const std::string& text : reportTexts(report))
        fuzz::check(!holdsPrivateUse(text), "the report quotes no byte of the password", text);
    catalogue::Connection connection;
    try {
        catalogue::configureConnection(connection, ini);
    } catch (const catalogue::DatabaseError& error) {
        fuzz::check(!holdsPrivateUse(error.what()), "a refusal quotes no byte of the password",
                    error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkAnyFile(std::string_view(reinterpret_cast<const char*>(data), size));
    FuzzedDataProvider input(data, size);
    checkRoundTrip(input);
    FuzzedDataProvider slips(data, size);
    checkMisplacedPassword(slips);
    return 0;
}
