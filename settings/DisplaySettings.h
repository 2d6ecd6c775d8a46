#pragma once
#include "SettingsReport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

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
inline constexpr std::string_view barcodeFirstKey = "barcode_first";
inline constexpr std::int32_t barcodeFirstDefault = 0;
inline constexpr std::string_view notFoundTextKey = "not_found_text";
inline constexpr std::string_view notFoundTextDefault = "";
inline constexpr std::string_view gs1CodesKey = "gs1_codes";
inline constexpr std::int32_t gs1CodesDefault = 0;
inline constexpr std::string_view gs1SeparatorKey = "gs1_separator";
inline constexpr std::string_view gs1SeparatorDefault = "";
// The local copy's keys keep the names the shops' files already have.
inline constexpr std::string_view localCopyKey = "offline_snapshot";
inline constexpr std::string_view localCopyDefault = "";
inline constexpr std::string_view localCopyMaxAgeHoursKey = "offline_max_age_hours";
inline constexpr std::int32_t localCopyMaxAgeHoursDefault = 24;
// barcode_first may also say this: the server's plan decides.
inline constexpr std::string_view barcodeFirstAuto = "auto";
inline constexpr std::string_view keepConnectionKey = "keep_connection";
inline constexpr std::int32_t keepConnectionDefault = 0;
inline constexpr std::string_view speakKey = "speak";
inline constexpr std::int32_t speakDefault = 0;
inline constexpr std::string_view speechVoiceKey = "speech_voice";
inline constexpr std::string_view speechVoiceDefault = "ru";
inline constexpr std::string_view speechVolumeKey = "speech_volume";
inline constexpr std::int32_t speechVolumeDefault = 100;
} // namespace display

class ProfileFile;

struct DisplaySettings {
    std::int32_t showQuantity = display::showQuantityDefault;
    std::int32_t priceType = display::priceTypeDefault;
    std::string currencyName{display::currencyNameDefault}; // trimmed
    // Non-zero: the lookup statement written barcodes-first.
    std::int32_t barcodeFirst = display::barcodeFirstDefault;
    // Shown in place of the price when a scan finds no single row; empty:
    // the prompt comes back at once, as it always did.
    std::string notFoundText{display::notFoundTextDefault}; // trimmed
    // Non-zero: a code that finds nothing is tried in its other forms (the
    // GTIN of a GS1 code, the data after a symbology identifier, UPC-E as
    // UPC-A, UPC-A as EAN-13 and back), and a not-found page shows its GTIN.
    std::int32_t gs1Codes = display::gs1CodesDefault;
    // What the scanner sends for the group separator besides ASCII 29; empty: nothing else.
    std::string gs1Separator{display::gs1SeparatorDefault}; // trimmed
    // The local copy of the catalogue that answers while the server cannot
    // be reached; empty: none, a failed connection is reported as always.
    std::string localCopy{display::localCopyDefault}; // trimmed
    std::int32_t localCopyMaxAgeHours = display::localCopyMaxAgeHoursDefault;
    bool barcodeFirstAuto = false; // barcode_first=auto; barcodeFirst is then 0
    // Non-zero: one attachment kept open between scans, the statement prepared once.
    std::int32_t keepConnection = display::keepConnectionDefault;
    // Non-zero: each answer is also spoken; 0: silent, as the kiosk always was.
    std::int32_t speak = display::speakDefault;
    std::string speechVoice{display::speechVoiceDefault}; // trimmed
    std::int32_t speechVolume = display::speechVolumeDefault;
};

// The keys in the order they are read, each with the member it fills; the
// member's kind decides how its text is read (a whole number, or text that is
// trimmed) and a default-constructed DisplaySettings holds the defaults.
struct DisplayKey {
    std::string_view name;
    std::variant<std::int32_t DisplaySettings::*, std::string DisplaySettings::*> member;
};
inline constexpr DisplayKey displayKeys[] = {
    {display::showQuantityKey, &DisplaySettings::showQuantity},
    {display::priceTypeKey, &DisplaySettings::priceType},
    {display::currencyNameKey, &DisplaySettings::currencyName},
    {display::barcodeFirstKey, &DisplaySettings::barcodeFirst},
    {display::notFoundTextKey, &DisplaySettings::notFoundText},
    {display::gs1CodesKey, &DisplaySettings::gs1Codes},
    {display::gs1SeparatorKey, &DisplaySettings::gs1Separator},
    {display::localCopyKey, &DisplaySettings::localCopy},
    {display::localCopyMaxAgeHoursKey, &DisplaySettings::localCopyMaxAgeHours},
    {display::keepConnectionKey, &DisplaySettings::keepConnection},
    {display::speakKey, &DisplaySettings::speak},
    {display::speechVoiceKey, &DisplaySettings::speechVoice},
    {display::speechVolumeKey, &DisplaySettings::speechVolume},
};

// Reads every key of displayKeys, in order. Never throws for the file's
// content: anything unusable gives the defaults.
DisplaySettings readDisplaySettings(const std::filesystem::path& configIni);
DisplaySettings readDisplaySettings(const ProfileFile& configIni);

struct DisplaySettingsWithReport {
    DisplaySettings settings;
    SettingsReport report;
};
// The same reading, with where each value came from and every value that
// could not be taken as written.
DisplaySettingsWithReport readDisplaySettingsWithReport(const std::filesystem::path& configIni);
DisplaySettingsWithReport readDisplaySettingsWithReport(const ProfileFile& profile,
                                                        const std::filesystem::path& configIni);

// The stock panel shows when the lowest eight bits of show_quantity are not all zero.
inline bool stockPanelVisible(std::int32_t showQuantity) {
    return (showQuantity & 0xFF) != 0;
}

// speech_volume as the synthesizer takes it: below 0 is 0, above 100 is 100.
inline std::int32_t speechVolumeInRange(std::int32_t volume) {
    return volume < 0 ? 0 : volume > 100 ? 100 : volume;
}

} // namespace settings
