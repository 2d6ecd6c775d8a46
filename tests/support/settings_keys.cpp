// settings-keys: every key the settings readers declare, with its default, one
// a line: FILE<TAB>KEY<TAB>DEFAULT. The manual page test holds the page to it.
#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/SettingsPaths.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <type_traits>
#include <variant>

int main() {
    const settings::DisplaySettings defaults;
    for (const settings::DisplayKey& key : settings::displayKeys) {
        const std::string value = std::visit(
            [&](auto member) {
                if constexpr (std::is_same_v<decltype(member),
                                             std::int32_t settings::DisplaySettings::*>)
                    return std::to_string(defaults.*member);
                else
                    return defaults.*member;
            },
            key.member);
        std::cout << settings::configIniName << '\t' << key.name << '\t' << value << '\n';
    }
    for (const settings::connection::Key& key : settings::connection::keys)
        std::cout << settings::dbConnectionIniName << '\t' << key.name << '\t' << key.defaultValue
                  << '\n';
}
