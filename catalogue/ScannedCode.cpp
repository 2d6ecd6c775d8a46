/*
 * Turns one scanned text into the codes to look up and the line a not-found page shows. The text
 * is trimmed and split from its symbology identifier, and Reader runs the checks that fit that
 * symbology; matches add forms to result_ and note in shownGtin_ or digitsShown_ what shape()
 * shows at the end. withLookups() then builds the lookups from the forms. The scanned text is the
 * first form throughout, which withLookups() and otherCodeForms() rely on.
 */
#include "ScannedCode.h"

#include "DigitalLink.h"
#include "Gs1Code.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>

namespace catalogue {
namespace {

// Empty text does not pass, and only ASCII 0 to 9 count.
bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

struct KnownIdentifier {
    std::string_view text;
    Symbology symbology;
};
// The identifiers GS1 lists for its data carriers, and those of plain
// DataMatrix and QR codes, which carry Digital Link URIs and marking codes.
constexpr std::array<KnownIdentifier, 11> knownIdentifiers = {{
    {"]E0", Symbology::EanUpc},
    {"]E3", Symbology::EanUpcAddOn},
    {"]E4", Symbology::Ean8},
    {"]I1", Symbology::Itf},
    {"]C1", Symbology::ElementStrings},
    {"]d2", Symbology::ElementStrings},
    {"]Q3", Symbology::ElementStrings},
    {"]e0", Symbology::ElementStrings},
    {"]J1", Symbology::ElementStrings},
    {"]d1", Symbology::Plain2D},
    {"]Q1", Symbology::Plain2D},
}};

// The 62 letters and digits and the 20 signs make the 82. The blank and ASCII 29 are not among
// them, so a serial or check code holding either fails.
bool inCharacterSet82(char c) {
    constexpr std::string_view signs = "!\"%&'()*+,-./:;<=>?_";
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           signs.find(c) != std::string_view::npos;
}

// Characters that are not drawn as text: controls (GS among them), and the
// invisible format characters that would reorder or break the line.
bool drawnAsText(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0xAD && !(c >= 0x200B && c <= 0x200F) &&
           !(c >= 0x2028 && c <= 0x202E) && !(c >= 0x2060 && c <= 0x206F) && c != 0xFEFF &&
           !(c >= 0xFFF9 && c <= 0xFFFB);
}

std::string shownText(std::string_view data, std::string_view separator) {
    std::size_t end = data.find(groupSeparator);
    // An empty separator would be found at 0 and cut everything, hence the test. find() gives
    // npos, the largest value, for a missing one, so min() takes whichever stands first.
    if (!separator.empty())
        end = std::min(end, data.find(separator));
    std::u32string text =
        platform::decodeUtf8(data.substr(0, end == data.npos ? data.size() : end));
    std::erase_if(text, [](char32_t c) { return !drawnAsText(c); });
    text = platform::trim(text);
    // Counted in characters after decoding, not in bytes: 30 characters become the first 27 and
    // the ellipsis, 28 in all.
    if (text.size() > maxShownCharacters)
        text = text.substr(0, maxShownCharacters - 1) + U"…";
    return platform::encodeUtf8(text);
}

// The 14 digits a code puts where its GTIN stands when they fail their check
// digit: shown instead of the rest, which may be a crypto tail. The tobacco
// code's exact shape is the more particular one, so it is taken first.
std::optional<std::string> claimedGtin(Symbology symbology, std::string_view data) {
    const bool plain = symbology == Symbology::None || symbology == Symbology::Plain2D;
    if (plain && data.size() == 29 && allDigits(data.substr(0, 14)) &&
        std::ranges::all_of(data.substr(14), inCharacterSet82))
        return std::string(data.substr(0, 14));
    const bool elementStrings =
        symbology == Symbology::None || symbology == Symbology::ElementStrings;
    // "01" and its 14 digits are 16 characters, and more must follow. The digits at positions 2 to
    // 15 are returned, without the AI.
    if (elementStrings && data.size() > 16 && data.starts_with("01") &&
        allDigits(data.substr(2, 14)))
        return std::string(data.substr(2, 14));
    return std::nullopt;
}

// Reads one code, once: read() moves the result out, hence its &&. The views its methods pass
// around point into code_ and must not outlive the Reader; the forms are copies.
class Reader {
public:
    Reader(std::string code, std::string_view separator)
        : code_(std::move(code)), separator_(separator) {
        result_.forms.push_back(code_);
    }

    ScannedCode read() && {
        const auto [symbology, data] = splitSymbologyIdentifier(code_);
        switch (symbology) {
        case Symbology::None:
            if (isWebAddress(data)) {
                readWebAddress(data);
            } else {
                carried(gtinOfMarkingCode(data)); // the more particular shape first
                carried(gtinOfElementString(data, separator_));
                // The first match ends the chain; 14, 13 and 12 digits exclude one another.
                linear(addGtin14(data) || addEan13(data) || addUpcA(data) || addUpcE(data));
            }
            break;
        case Symbology::EanUpc:
            if (!linear(addEan13(data) || addUpcA(data) || addUpcE(data)))
                result_.reason = "]E0 data that is no EAN-13, UPC-A or UPC-E";
            break;
        case Symbology::EanUpcAddOn:
            // 13 digits and an add-on of 2 or 5 make 15 or 18. The check digit covers the first 13
            // alone; the full data is tried before them.
            if ((data.size() == 15 || data.size() == 18) && allDigits(data) &&
                hasValidCheckDigit(data.substr(0, 13))) {
                add(data);
                linear(addEan13(data.substr(0, 13)));
            }
            break;
        case Symbology::Ean8:
            if (data.size() == 8 && hasValidCheckDigit(data))
                linear(add(data));
            break;
        case Symbology::Itf:
            // 14 digits also get their other GTIN forms; another length with a valid check digit
            // is taken as it stands.
            linear(addGtin14(data) || (hasValidCheckDigit(data) && add(data)));
            break;
        case Symbology::ElementStrings:
            if (!carried(gtinOfElementString(data, separator_)))
                result_.reason = "a GS1 element string without a valid GTIN (01)";
            break;
        case Symbology::Plain2D:
            if (isWebAddress(data))
                readWebAddress(data);
            else if (!carried(gtinOfMarkingCode(data)))
                add(data);
            break;
        case Symbology::Other:
            add(data);
            break;
        }
        // Comes last because it needs to know what matched, and because a failed check digit
        // replaces the reason set above.
        shape(symbology, data);
        return std::move(result_);
    }

private:
    // Skips empty and repeated forms, so forms keep the order in which they were first added.
    // Returns true even then, so that a call can end a condition or be passed to linear().
    bool add(std::string_view form) {
        if (!form.empty() && std::ranges::find(result_.forms, form) == result_.forms.end())
            result_.forms.emplace_back(form);
        return true;
    }

    // A GTIN behind an AI or in a URI: its catalogue forms, and the first
    // such GTIN is what a not-found page shows.
    bool carried(const std::optional<std::string>& gtin) {
        if (!gtin)
            return false;
        for (const std::string& form : gtin14Forms(*gtin))
            add(form);
        if (!shownGtin_)
            shownGtin_ = gtin;
        return true;
    }

    // A linear code's own digits: a not-found page shows them as scanned.
    bool linear(bool matched) {
        digitsShown_ = digitsShown_ || matched;
        return matched;
    }

    void readWebAddress(std::string_view uri) {
        DigitalLinkReading link = readDigitalLink(uri);
        if (!carried(link.gtin))
            result_.reason = std::move(link.reason);
    }

    bool addGtin14(std::string_view digits) {
        if (digits.size() != 14 || !hasValidCheckDigit(digits))
            return false;
        add(digits);
        for (const std::string& form : gtin14Forms(digits))
            add(form);
        return true;
    }

    bool addEan13(std::string_view digits) {
        if (digits.size() != 13 || !hasValidCheckDigit(digits))
            return false;
        add(digits);
        // 0036000291452 also gives 036000291452: the leading 0 adds nothing to the check sum, so
        // the check digit holds for both.
        if (digits.starts_with('0'))
            add(digits.substr(1)); // the UPC-A it stands for
        return true;
    }

    bool addUpcA(std::string_view digits) {
        if (digits.size() != 12 || !hasValidCheckDigit(digits))
            return false;
        add(digits);
        add("0" + std::string(digits));
        return true;
    }

    bool addUpcE(std::string_view digits) {
        const std::optional<std::string> upcA = upcAOfUpcE(digits);
        if (!upcA)
            return false;
        // The short form first, then the 12 digits it expands to, then those with a leading 0, the
        // same pair addUpcA() adds.
        add(digits);
        add(*upcA);
        add("0" + *upcA);
        return true;
    }

    // Takes the first that applies: a GTIN carried in the code, a linear code's digits, 14 digits
    // that fail their check, then the cleaned text.
    void shape(Symbology symbology, std::string_view data) {
        if (shownGtin_) {
            result_.shown = *shownGtin_;
            return;
        }
        if (digitsShown_) { // digits only
            result_.shown = data.size() <= maxShownCharacters
                                ? std::string(data)
                                : std::string(data.substr(0, maxShownCharacters - 1)) + "…";
            return;
        }
        if (const std::optional<std::string> claimed = claimedGtin(symbology, data)) {
            result_.shown = *claimed;
            result_.reason = "its GTIN " + *claimed + " fails its check digit";
            return;
        }
        result_.shown = shownText(data, separator_);
    }

    const std::string code_; // the forms grow, so the data is read from this copy
    std::string_view separator_;
    ScannedCode result_;
    std::optional<std::string> shownGtin_;
    bool digitsShown_ = false;
};

} // namespace

IdentifiedData splitSymbologyIdentifier(std::string_view code) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (code.size() < 3 || code[0] != ']' || !letter(code[1]) ||
        !((code[2] >= '0' && code[2] <= '9') || (code[2] >= 'A' && code[2] <= 'Z')))
        return {Symbology::None, code};
    // Case matters: "]E0" is EanUpc, "]e0" is ElementStrings. A well-formed identifier that is not
    // in the table gives Other and is still split off. The data returned points into the caller's
    // text.
    const auto known =
        std::ranges::find(knownIdentifiers, code.substr(0, 3), &KnownIdentifier::text);
    return {known == knownIdentifiers.end() ? Symbology::Other : known->symbology, code.substr(3)};
}

std::optional<std::string> gtinOfMarkingCode(std::string_view text) {
    // The length is tested first, since substr(14) throws on a shorter text.
    if (text.size() != 29 || !hasValidCheckDigit(text.substr(0, 14)) ||
        !std::ranges::all_of(text.substr(14), inCharacterSet82))
        return std::nullopt;
    return std::string(text.substr(0, 14));
}

// characters_ is worked out from text_, so text_ must stay declared before it.
LookupCode::LookupCode(std::string_view text)
    : text_(platform::trim(text)), characters_(platform::decodeUtf8(text_).size()) {}

namespace {

// Keeps lookups parallel to forms: the first is the code already trimmed, the rest are made from
// the forms after it. forms must not be empty.
ScannedCode withLookups(ScannedCode scanned, LookupCode code) {
    scanned.lookups.push_back(std::move(code));
    for (auto form = scanned.forms.begin() + 1; form != scanned.forms.end(); ++form)
        scanned.lookups.emplace_back(*form); // a form after an identifier may start with blanks
    return scanned;
}

} // namespace

ScannedCode readScannedCode(std::string_view scanned, std::string_view separator) {
    LookupCode code(scanned);
    ScannedCode read = Reader(code.text(), separator).read();
    return withLookups(std::move(read), std::move(code));
}

ScannedCode plainScannedCode(std::string_view scanned) {
    LookupCode code(scanned);
    ScannedCode read{{code.text()}, {}, code.text(), {}};
    return withLookups(std::move(read), std::move(code));
}

std::vector<std::string> otherCodeForms(std::string_view code, std::string_view separator) {
    std::vector<std::string> forms = readScannedCode(code, separator).forms;
    // There is a first form to erase even for empty text, as Reader puts the code itself in
    // without a check.
    forms.erase(forms.begin());
    return forms;
}

} // namespace catalogue
