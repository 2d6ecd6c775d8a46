#pragma once
#include <string_view>

namespace settings {

// dbConnection.ini, section CONNECTION: the keys and their defaults, stated
// once. "error" is ordinary text that makes the connection attempt fail.
namespace connection {
inline constexpr std::string_view section = "CONNECTION";

struct Key {
    std::string_view name;
    std::string_view defaultValue;
};
inline constexpr Key database{"database", "error"};
inline constexpr Key userId{"user_id", "error"};
inline constexpr Key password{"password", "error"};
inline constexpr Key dataSource{"data_source", "error"};
inline constexpr Key port{"port", "error"};
inline constexpr Key protocol{"Protocol", "TCPIP"};
inline constexpr Key connectionTimeout{"connection_timeout", "error"};
} // namespace connection

} // namespace settings
