#include "PriceFormat.h"

#include <charconv>
#include <cmath>

namespace catalogue {
namespace {

constexpr int significantDigits = 15;
constexpr std::size_t fractionDigits = 3;

// Adds one to the last digit of a decimal digit string, carrying left;
// returns true when the carry ran out of the front.
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

} // namespace

std::string formatPrice(double value, const NumberSeparators& separators) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";

    // to_chars, unlike printf, ignores the process locale: a window toolkit
    // that sets LC_NUMERIC to the user's must not change the digits.
    char scientific[64];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                       std::chars_format::scientific, significantDigits - 1);
    std::string digits;
    const char* p = scientific;
    for (; p != written.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, exponent);
    const int pointPosition = exponent + 1; // digits before the decimal point

    std::string integerPart;
    std::string fraction;
    if (pointPosition <= 0) {
        integerPart = "0";
        fraction = std::string(static_cast<std::size_t>(-pointPosition), '0') + digits;
    } else if (pointPosition >= significantDigits) {
        integerPart =
            digits + std::string(static_cast<std::size_t>(pointPosition - significantDigits), '0');
    } else {
        integerPart = digits.substr(0, static_cast<std::size_t>(pointPosition));
        fraction = digits.substr(static_cast<std::size_t>(pointPosition));
    }

    if (fraction.size() > fractionDigits) {
        const bool roundUp = fraction[fractionDigits] >= '5';
        fraction.resize(fractionDigits);
        if (roundUp && incrementDigits(fraction) && incrementDigits(integerPart))
            integerPart.insert(integerPart.begin(), '1');
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string text;
    const bool isZero = integerPart.find_first_not_of('0') == std::string::npos && fraction.empty();
    if (value < 0 && !isZero)
        text = "-";
    for (std::size_t i = 0; i < integerPart.size(); ++i) {
        if (i > 0 && (integerPart.size() - i) % 3 == 0)
            text += separators.thousands;
        text.push_back(integerPart[i]);
    }
    if (!fraction.empty())
        text += separators.decimal + fraction;
    return text;
}

} // namespace catalogue
