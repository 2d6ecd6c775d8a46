#include "UserSeparators.h"

#include "WindowsText.h"

#include <windows.h>

namespace platform {
namespace {

// One of the user's regional settings, as the control panel shows it.
std::string userLocaleText(LCTYPE item) {
    wchar_t text[16] = {}; // Windows allows at most four characters here
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, text, 16);
    return length > 1
               ? platform::utf8(std::wstring_view(text, static_cast<std::size_t>(length - 1)))
               : std::string();
}

} // namespace

NumberSeparators separatorsFromUserLocale() {
    NumberSeparators separators{userLocaleText(LOCALE_STHOUSAND), userLocaleText(LOCALE_SDECIMAL)};
    if (separators.decimal.empty())
        separators.decimal.push_back('.');
    return separators;
}

} // namespace platform
