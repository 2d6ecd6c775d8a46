#pragma once
#include "SettingsReport.h"

#include <string>
#include <string_view>

namespace settings {

class MemIniFile;

// dbConnection.ini, section CONNECTION: the keys and their defaults, stated
// once. "error" is ordinary text that makes the connection attempt fail.
namespace connection {
inline constexpr std::string_view section = "CONNECTION";

struct Key {
    std::string_view name;
    std::string_view defaultValue;
    bool secret = false; // never shown, logged or printed
};
inline constexpr Key database{"database", "error"};
inline constexpr Key userId{"user_id", "error"};
inline constexpr Key password{"password", "error", true};
inline constexpr Key dataSource{"data_source", "error"};
inline constexpr Key port{"port", "error"};
inline constexpr Key protocol{"Protocol", "TCPIP"};
inline constexpr Key connectionTimeout{"connection_timeout", "error"};

inline constexpr Key keys[] = {database, userId,   password,         dataSource,
                               port,     protocol, connectionTimeout};
} // namespace connection

// The connection settings the reader gives, with the line each came from
// (secret values masked, the others as shownValue gives them), and every line
// that was not taken as written.
SettingsReport connectionSettingsReport(const MemIniFile& ini);

// A value as a note or a log line may quote it: up to "password" (any letter
// case) and then maskedValue, as a lost line break can put the password line
// into another key's value ("KIOSK password=x" gives "KIOSK ********").
std::string shownValue(std::string_view value);

// Whether `name` is one of the keys, regardless of letter case.
bool isConnectionKey(std::string_view name);

} // namespace settings
