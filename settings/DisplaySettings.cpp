#include "DisplaySettings.h"

#include "IntegerText.h"
#include "ProfileFile.h"
#include "Text.h"

namespace settings {

DisplaySettings readDisplaySettings(const std::filesystem::path& configIni) {
    return readDisplaySettings(ProfileFile::load(configIni));
}

DisplaySettings readDisplaySettings(const ProfileFile& profile) {
    auto readInteger = [&](std::string_view key, std::int32_t defaultValue) {
        return parseInteger(profile.readString(display::section, key, "")).value_or(defaultValue);
    };
    DisplaySettings result;
    result.showQuantity = readInteger(display::showQuantityKey, display::showQuantityDefault);
    result.priceType = readInteger(display::priceTypeKey, display::priceTypeDefault);
    result.currencyName = trim(profile.readString(display::section, display::currencyNameKey,
                                                  display::currencyNameDefault));
    return result;
}

} // namespace settings
