#pragma once
#include "platform/UserSeparators.h"

#include <string>
#include <string_view>

namespace catalogue {

// The user's own come from platform/UserSeparators.h.
using NumberSeparators = platform::NumberSeparators;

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

} // namespace catalogue
