#pragma once
#include <string>
#include <string_view>

namespace catalogue {

struct NumberSeparators {
    std::string thousands; // may be empty, or several bytes (a UTF-8 no-break space)
    std::string decimal;
};

// Formats by the pattern ",0.###": at least one integer digit, groups of
// three separated by `thousands`, at most three fraction digits without
// trailing zeros, no decimal separator when none remain, "-" when negative.
//
// Rounding: the value is first taken as its 15 significant decimal digits
// (what a person typed into the catalogue, not the binary fraction a double
// holds) and then rounded to three fraction digits, half away from zero:
// 1.0005 gives 1.001, 2.0625 gives 2.063, -1.0005 gives -1.001. A value that
// rounds to zero shows as 0, never -0.
std::string formatPrice(double value, const NumberSeparators& separators);

// The user's separators, from the locale the environment names (LC_ALL,
// LC_NUMERIC, LANG); the C locale has no thousands separator. On Windows,
// the user's regional settings as the control panel sets them.
NumberSeparators separatorsFromUserLocale();

} // namespace catalogue
