// Price formatter and code literal. A formatted price has the ",0.###" form
// and reads back within its rounding; a typed decimal is rounded half away
// from zero exactly. A scanned code becomes one SQL literal that only its
// closing quote ends, and undoubling it gives the trimmed code back.
#include "FuzzCheck.h"

#include "catalogue/BarcodeLookup.h"
#include "catalogue/PriceFormat.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using catalogue::NumberSeparators;

const NumberSeparators separatorChoices[] = {
    {"", "."},  {" ", ","}, {"\xC2\xA0", ","}, {"\xE2\x80\xAF", ","},
    {",", "."}, {".", ","}, {"'", "."},
};

std::string grouped(std::string_view digits, std::string_view thousands) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += thousands;
        text += digits[i];
    }
    return text;
}

// Splits a formatted price into sign, integer digits and fraction digits,
// checking its form on the way: groups of three, no leading zeros, one to
// three fraction digits without a trailing zero, never "-0".
struct Parsed {
    bool negative = false;
    std::string integer;
    std::string fraction;
};
Parsed parse(std::string_view text, const NumberSeparators& s) {
    Parsed p;
    std::string_view rest = text;
    if (rest.starts_with('-')) {
        p.negative = true;
        rest.remove_prefix(1);
    }
    std::string_view integerText = rest;
    if (const auto point = rest.find(s.decimal); point != std::string_view::npos) {
        integerText = rest.substr(0, point);
        p.fraction = rest.substr(point + s.decimal.size());
        fuzz::check(!p.fraction.empty() && p.fraction.size() <= 3, "one to three fraction digits",
                    text);
        fuzz::check(p.fraction.find_first_not_of("0123456789") == std::string::npos,
                    "fraction is digits", text);
        fuzz::check(p.fraction.back() != '0', "no trailing zero in the fraction", text);
    }
    for (char c : integerText)
        if (c >= '0' && c <= '9')
            p.integer += c;
    fuzz::check(!p.integer.empty(), "at least one integer digit", text);
    fuzz::check(p.integer == "0" || p.integer.front() != '0', "no leading zero", text);
    fuzz::check(grouped(p.integer, s.thousands) == integerText, "digits grouped by three", text);
    fuzz::check(!(p.negative && p.integer == "0" && p.fraction.empty()), "never -0", text);
    return p;
}

void checkReadsBack(double value, const NumberSeparators& s) {
    const std::string text = catalogue::formatPrice(value, s);
    if (std::isnan(value)) {
        fuzz::check(text == "NAN", "NaN shows as NAN", text);
        return;
    }
    if (std::isinf(value)) {
        fuzz::check(text == (value < 0 ? "-INF" : "INF"), "infinity shows as INF", text);
        return;
    }
    fuzz::check(fuzz::isValidUtf8(text), "price is valid UTF-8", text);
    const Parsed p = parse(text, s);
    fuzz::check(!p.negative || value < 0, "a minus only for a negative value", text);
    const std::string plain = (p.negative ? "-" : "") + p.integer + "." + p.fraction + "0";
    // Read back as long double: 15 significant digits of the largest doubles
    // lie beyond the double range.
    const long double back = std::strtold(plain.c_str(), nullptr);
    // Three fraction digits, after the value was taken as 15 significant digits.
    const long double bound = 0.0005L * (1 + 1e-9L) + std::fabs(value) * 1e-14L;
    fuzz::check(std::fabs(back - value) <= bound, "price reads back within its rounding", text);
}

// A price typed with at most 15 significant digits and `places` fraction
// digits: the text is that decimal rounded half away from zero to three places.
void checkTypedDecimal(std::int64_t scaled, int places, const NumberSeparators& s) {
    std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : scaled;
    std::uint64_t power = 1;
    for (int i = 0; i < places; ++i)
        power *= 10;
    const double value = static_cast<double>(scaled) / static_cast<double>(power);

    std::uint64_t thousandths;
    if (places <= 3) {
        std::uint64_t up = 1;
        for (int i = places; i < 3; ++i)
            up *= 10;
        thousandths = magnitude * up;
    } else {
        const std::uint64_t down = power / 1000;
        thousandths = magnitude / down + (magnitude % down * 2 >= down ? 1 : 0);
    }
    std::string fraction = std::to_string(thousandths % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string expected = grouped(std::to_string(thousandths / 1000), s.thousands);
    if (!fraction.empty())
        expected += s.decimal + fraction;
    if (scaled < 0 && thousandths != 0)
        expected.insert(0, "-");

    const std::string text = catalogue::formatPrice(value, s);
    fuzz::check(text == expected, "a typed decimal rounds half away from zero", text);
}

void checkCodeLiteral(const std::string& code, std::int32_t priceType) {
    const std::string literal = catalogue::codeLiteral(catalogue::LookupCode(code));
    fuzz::check(literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'',
                "literal starts and ends with a quote", literal);
    std::string undoubled;
    std::size_t i = 1;
    for (; i < literal.size(); ++i) {
        if (literal[i] == '\'') {
            if (i + 1 < literal.size() && literal[i + 1] == '\'')
                ++i;
            else
                break;
        }
        undoubled += literal[i];
    }
    fuzz::check(i == literal.size() - 1, "only the last quote ends the literal", literal);
    fuzz::check(undoubled == fuzz::trimBytes(code), "literal holds the trimmed code", literal);
    if (fuzz::isValidUtf8(code))
        fuzz::check(fuzz::isValidUtf8(literal), "UTF-8 code gives a UTF-8 literal", literal);

    // The whole statement holds exactly this one literal, right before the final ";".
    const std::vector<std::string> lines =
        catalogue::lookupStatementLines(priceType, catalogue::LookupCode(code));
    fuzz::check(lines.size() == 4, "four statement lines");
    fuzz::check(lines[1].ends_with("= " + std::to_string(priceType)), "price type in line 2",
                lines[1]);
    fuzz::check(lines[3].ends_with(" brcd_value = " + literal + ";"), "literal ends line 4",
                lines[3]);
    std::string statement;
    for (const std::string& line : lines)
        statement += line + "\r\n";
    fuzz::check(statement.find('\'') == statement.size() - 3 - literal.size(),
                "no quote before the literal", statement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const NumberSeparators& separators = input.PickValueInArray(separatorChoices);
    checkReadsBack(std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>()), separators);
    checkReadsBack(input.ConsumeFloatingPoint<double>(), separators);
    const auto scaled =
        input.ConsumeIntegralInRange<std::int64_t>(-999'999'999'999'999, 999'999'999'999'999);
    const int places = input.ConsumeIntegralInRange(0, 9);
    checkTypedDecimal(scaled, places, separators);
    checkReadsBack(static_cast<double>(scaled) / std::pow(10.0, places), separators);

    const std::string currency = input.ConsumeRandomLengthString(32);
    const double price = input.ConsumeFloatingPoint<double>();
    const std::string text = catalogue::priceText(price, currency, separators);
    fuzz::check(text.starts_with(catalogue::formatPrice(price, separators) + " "),
                "price text starts with the price and one blank", text);

    const auto priceType = input.ConsumeIntegral<std::int32_t>();
    checkCodeLiteral(input.ConsumeRemainingBytesAsString(), priceType);
    return 0;
}
