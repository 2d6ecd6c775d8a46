#pragma once
// What a scanner sends, read as the codes the catalogue may hold for it: a
// symbology identifier (ISO/IEC 15424) says what the data is; a GS1 element
// string, a Digital Link URI and the national marking code carry a GTIN; a
// GTIN, UPC-A and UPC-E have shorter and longer forms. Pure functions of the
// scanned text and the scanner's group separator, worked out once where the
// code enters; the lookup (BarcodeLookup.h) takes the result as it stands.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// What the symbology identifier in front of the data says it is.
enum class Symbology {
    None,           // no identifier: the data is read by its shape
    EanUpc,         // ]E0: EAN-13, UPC-A with a leading 0, UPC-E expanded
    EanUpcAddOn,    // ]E3: the same followed by a 2- or 5-digit add-on
    Ean8,           // ]E4
    Itf,            // ]I1: ITF with its check digit verified (ITF-14)
    ElementStrings, // ]C1 ]d2 ]Q3 ]e0 ]J1: GS1 element strings
    Plain2D,        // ]d1 ]Q1: DataMatrix or QR text (a web address, a marking code)
    Other,          // any other identifier (Code 128 ]C0, Code 39 ]A0 ...): a code as it stands
};

struct IdentifiedData {
    Symbology symbology = Symbology::None;
    std::string_view data; // the text after the identifier
};

// Splits off a leading identifier: "]", a code letter, a modifier digit or
// capital letter. Text without one is all data, of Symbology::None.
IdentifiedData splitSymbologyIdentifier(std::string_view code);

// The GTIN of the marking code on tobacco packs, 29 characters without AIs:
// a 14-digit GTIN with a valid check digit, a 7-character serial and an
// 8-character check code, these 15 in GS1's character set 82 (the letters,
// digits and the 20 signs GS1 allows in a serial, AI 21): the same scheme's
// codes with AIs put them there, and its published example (TF&csaN, NW1kK0tL)
// keeps to it. Text of any other shape has none.
std::optional<std::string> gtinOfMarkingCode(std::string_view text);

// The barcode line of a not-found page holds at most this many characters:
// one line at 1366x768 and a scale factor of 1.5 even of the widest letter
// (Щ) in its 14-point bold; a longer word would run past the screen's edge.
inline constexpr std::size_t maxShownCharacters = 28;

// A code as the statement compares it: the text trimmed of the characters of
// code 32 or less at both ends (the settings values' rule), once, here.
class LookupCode {
public:
    explicit LookupCode(std::string_view text);
    const std::string& text() const { return text_; }
    // Its length in characters, as the connection's character set counts them.
    std::size_t characters() const { return characters_; }

private:
    std::string text_;
    std::size_t characters_ = 0;
};

struct ScannedCode {
    // The codes to look up, in order: the scanned code (trimmed) first, then
    // each other form once, every GTIN-derived one with a valid check digit.
    std::vector<std::string> forms;
    // The same forms as the statement compares them, in the same order.
    std::vector<LookupCode> lookups;
    // What the barcode line of a not-found page shows: the GTIN where the
    // code carries one (a linear code: its digits), else the data without its
    // identifier up to its first group separator (a marking code's crypto
    // tail follows one), never a control character, cut at maxShownCharacters.
    std::string shown;
    // Why a code shaped like a GS1 code gave no GTIN (a compressed Digital
    // Link URI, a failed check digit), for the log; empty otherwise.
    std::string reason;
};

// `separator`: what the scanner sends for the group separator besides
// ASCII 29 (config.ini's gs1_separator); empty: nothing else.
ScannedCode readScannedCode(std::string_view scanned, std::string_view separator);
// The scanned code alone, shown as scanned (config.ini's gs1_codes off).
ScannedCode plainScannedCode(std::string_view scanned);

// The forms after the scanned code, in the order they are tried once the
// scanned code finds no single row: readScannedCode's forms without the first.
std::vector<std::string> otherCodeForms(std::string_view code, std::string_view separator);

} // namespace catalogue
