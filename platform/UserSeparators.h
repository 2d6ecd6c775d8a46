#pragma once
#include <string>

namespace platform {

struct NumberSeparators {
    std::string thousands; // may be empty, or several bytes (a UTF-8 no-break space)
    std::string decimal;
};

// The user's separators, from the locale the environment names (LC_ALL,
// LC_NUMERIC, LANG); the C locale has no thousands separator. On Windows,
// the user's regional settings as the control panel sets them.
NumberSeparators separatorsFromUserLocale();

} // namespace platform
