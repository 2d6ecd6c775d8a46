#pragma once
// Codes the way scanners send them: a GS1 element string (the square code
// on marked goods, GS1-128 labels of weighed goods) carries the product's
// GTIN among other data, and a UPC-A code may arrive as 12 digits or as the
// 13-digit EAN form with a leading 0. Pure functions of the scanned text.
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
// the symbology identifier of a GS1 symbology (]d2, ]C1, ]Q3, ]e0) or with
// FNC1 sent as a separator. Between element strings the separator is ASCII 29,
// or `separator` when the scanner sends that text instead (empty: none), or
// absent where the element before has a predefined length. A GTIN behind an
// element of variable length that no separator ends cannot be told apart
// from that element's data, so none is found.
std::optional<std::string> gtinOfElementString(std::string_view text, std::string_view separator);

// The other forms of a scanned code that name the same product, in the order
// they are tried once the code as scanned finds no single row: the GTIN of a
// GS1 element string as EAN-13 (GTIN starting with 0), UPC-A (starting with
// 00) and EAN-8 (starting with 000000), or as itself when it starts with no 0;
// a valid 13-digit EAN starting with 0 as its UPC-A form; a valid 12-digit
// UPC-A as its EAN-13 form. Never the code itself, never a form twice.
std::vector<std::string> otherCodeForms(std::string_view code, std::string_view separator);

} // namespace catalogue
