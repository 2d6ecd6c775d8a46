#pragma once
// GS1's rules for the numbers on a pack: check digits, the GTIN in a GS1
// element string (the square code on marked goods, GS1-128 labels of weighed
// goods), the shorter forms a GTIN-14 stands for, UPC-E's zero suppression.
// Pure functions of their arguments; ScannedCode.h puts them together.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// The ASCII group separator that stands for FNC1 between element strings.
inline constexpr char groupSeparator = '\x1D';

// True when `digits` is all decimal digits (at least two) and its last one
// is the GS1 check digit of the others.
bool hasValidCheckDigit(std::string_view digits);

// The 14-digit GTIN in AI (01) of a GS1 element string, its check digit
// verified; none when the text is not such a string. The text may start with
// the symbology identifier of a GS1 symbology (]d2, ]C1, ]Q3, ]e0, ]J1) or with
// FNC1 sent as a separator. Between element strings the separator is ASCII 29,
// or `separator` when the scanner sends that text instead (empty: none), or
// absent where the element before has a predefined length. A GTIN behind an
// element of variable length that no separator ends cannot be told apart
// from that element's data, so none is found.
std::optional<std::string> gtinOfElementString(std::string_view text, std::string_view separator);

// The catalogue forms of a valid GTIN-14, shortest last: with indicator digit
// 0 its EAN-13, then its UPC-A where it starts with 00 and its EAN-8 where it
// starts with 000000 (the zeros GS1 pads the shorter GTINs with); with any
// other indicator it is another trade item (a case, a variable-measure item)
// and only itself.
std::vector<std::string> gtin14Forms(std::string_view gtin);

// The UPC-A that an 8-digit UPC-E stands for, by GS1's zero-suppression
// rules; none unless the number system is 0 or 1, the last digit is the
// UPC-A's check digit and the six digits are the one way GS1 writes that
// UPC-A (no two UPC-E codes stand for the same UPC-A).
std::optional<std::string> upcAOfUpcE(std::string_view upcE);

} // namespace catalogue
