#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

// config.ini, section MAIN: the keys and their defaults, stated once.
namespace display {
inline constexpr std::string_view section = "MAIN";
inline constexpr std::string_view showQuantityKey = "show_quantity";
inline constexpr std::int32_t showQuantityDefault = 0;
inline constexpr std::string_view priceTypeKey = "price_type";
inline constexpr std::int32_t priceTypeDefault = 1;
inline constexpr std::string_view currencyNameKey = "currency_name";
inline constexpr std::string_view currencyNameDefault = "сум";
} // namespace display

class ProfileFile;

struct DisplaySettings {
    std::int32_t showQuantity = display::showQuantityDefault;
    std::int32_t priceType = display::priceTypeDefault;
    std::string currencyName{display::currencyNameDefault}; // trimmed
};

// Reads show_quantity, price_type and currency_name, in that order. Never throws
// for the file's content: anything unusable gives the defaults.
DisplaySettings readDisplaySettings(const std::filesystem::path& configIni);
DisplaySettings readDisplaySettings(const ProfileFile& configIni);

// The stock panel shows when the lowest eight bits of show_quantity are not all zero.
inline bool stockPanelVisible(std::int32_t showQuantity) {
    return (showQuantity & 0xFF) != 0;
}

} // namespace settings
