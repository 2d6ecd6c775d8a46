// The reader of scanned codes. On any bytes: the scanned code (trimmed) is
// the first form and every other form is the data after the identifier or a
// GTIN form with a valid check digit, no form twice, at most five lookups; the
// not-found text is one short line of drawn characters. On codes built the way
// packs carry them (marking codes with crypto tails, tobacco codes, Digital
// Link URIs with encoded pieces, UPC-E): their GTIN is found and shown, the
// tail never. UPC-E expansion agrees with a compression written here.
#include "FuzzCheck.h"

#include "catalogue/Gs1Code.h"
#include "catalogue/ScannedCode.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using catalogue::ScannedCode;

const char* const separators[] = {"", "~", "<GS>", "|", "0"};
const char* const identifiers[] = {"",    "]d2", "]C1", "]Q3", "]e0", "]J1", "]d1", "]Q1",
                                   "]E0", "]E3", "]E4", "]I1", "]C0", "]A0", "]D2", "]"};
const char* const gs1Identifiers[] = {"", "]d2", "]C1", "]Q3"};
constexpr std::string_view set82 = "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
                                   "abcdefghijklmnopqrstuvwxyz";

bool digitsOnly(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Written apart from the reader's own: weights 3 and 1 from the right.
char checkDigitOf(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}
bool validCheckDigit(std::string_view digits) {
    return digits.size() >= 2 && digitsOnly(digits) &&
           checkDigitOf(digits.substr(0, digits.size() - 1)) == digits.back();
}

std::string digits(FuzzedDataProvider& input, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('0' + input.ConsumeIntegralInRange(0, 9));
    return text;
}
// `count` digits whose last is their check digit, or, when `valid` is false,
// one that is not.
std::string gtinDigits(FuzzedDataProvider& input, std::size_t count, bool valid) {
    std::string body = digits(input, count - 1);
    const char check = checkDigitOf(body);
    return body + (valid ? check : static_cast<char>('0' + (check - '0' + 1) % 10));
}
std::string fromSet82(FuzzedDataProvider& input, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += set82[input.ConsumeIntegralInRange<std::size_t>(0, set82.size() - 1)];
    return text;
}

// What the statement is handed for each form: the form, trimmed once, in
// step with the forms (the lookup walks both by one index).
void checkLookups(const ScannedCode& code, std::string_view scanned) {
    fuzz::check(!code.lookups.empty() && code.lookups.size() == code.forms.size(),
                "a lookup code for each form", scanned);
    for (std::size_t i = 0; i < code.lookups.size() && i < code.forms.size(); ++i)
        fuzz::check(code.lookups[i].text() == fuzz::trimBytes(code.forms[i]),
                    "each form is compared trimmed", code.forms[i]);
}

// The rules every reading keeps, whatever it was given.
void checkReading(std::string_view scanned, std::string_view separator) {
    const ScannedCode code = catalogue::readScannedCode(scanned, separator);
    const std::string trimmed(fuzz::trimBytes(scanned));
    checkLookups(code, scanned);
    const ScannedCode plain = catalogue::plainScannedCode(scanned); // gs1_codes off
    fuzz::check(plain.forms.size() == 1 && plain.forms.front() == trimmed,
                "without gs1_codes the trimmed code alone", scanned);
    checkLookups(plain, scanned);
    fuzz::check(!code.forms.empty() && code.forms.front() == trimmed,
                "the scanned code, trimmed, is tried first", scanned);
    fuzz::check(code.forms.size() <= 5, "at most five lookups", scanned);
    const std::string_view data = catalogue::splitSymbologyIdentifier(code.forms.front()).data;
    for (std::size_t i = 1; i < code.forms.size(); ++i) {
        const std::string& form = code.forms[i];
        fuzz::check(!form.empty(), "no empty form", scanned);
        fuzz::check(std::find(code.forms.begin(), code.forms.begin() + static_cast<long>(i),
                              form) == code.forms.begin() + static_cast<long>(i),
                    "no form twice", form);
        const bool gtinForm =
            (form.size() == 8 || form.size() == 12 || form.size() == 13 || form.size() == 14) &&
            validCheckDigit(form);
        fuzz::check(form == data || gtinForm,
                    "a form is the data after the identifier or a GTIN form", form);
    }
    std::vector<std::string> others(code.forms.begin() + 1, code.forms.end());
    fuzz::check(catalogue::otherCodeForms(scanned, separator) == others,
                "the other forms are the forms after the first", scanned);

    const std::string& shown = code.shown;
    fuzz::check(fuzz::isValidUtf8(shown), "the shown text is valid UTF-8", shown);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        characters += (c & 0xC0) != 0x80;
        fuzz::check(c >= 0x20 && c != 0x7F, "no control character is shown", shown);
        if (c == 0xC2 && i + 1 < shown.size())
            fuzz::check(static_cast<unsigned char>(shown[i + 1]) > 0x9F, "no C1 control is shown",
                        shown);
    }
    fuzz::check(characters <= catalogue::maxShownCharacters, "at most the line's characters",
                shown);
    fuzz::check(shown.find("\xE2\x80\xAE") == std::string::npos &&
                    shown.find("\xE2\x80\xA8") == std::string::npos,
                "no line break or reordering is shown", shown);
}

// The GTIN's first catalogue form is among the forms and the GTIN is shown.
void checkFound(const ScannedCode& code, const std::string& gtin14, std::string_view scanned) {
    const std::string first = catalogue::gtin14Forms(gtin14).front();
    fuzz::check(std::ranges::find(code.forms, first) != code.forms.end(),
                "the GTIN carried is looked up", scanned);
    fuzz::check(code.shown == gtin14, "the GTIN carried is shown", scanned);
}

// A marking code: (01) GTIN, (21) serial, then crypto tails behind separators,
// sent with them, with another separator or with none at all.
void checkMarkingCode(FuzzedDataProvider& input) {
    const bool valid = input.ConsumeBool();
    const std::string gtin = gtinDigits(input, 14, valid);
    const std::string serial = fromSet82(input, input.ConsumeIntegralInRange(1, 20));
    // A letter first, so that no GTIN's digits can hold the tail by chance.
    const std::string signature = "k" + fromSet82(input, input.ConsumeIntegralInRange(7, 40));
    const int separatorKind = input.ConsumeIntegralInRange(0, 2);
    const std::string separator = separatorKind == 0 ? "\x1D" : separatorKind == 1 ? "~" : "";
    const std::string text = input.PickValueInArray(gs1Identifiers) + std::string("01") + gtin +
                             "21" + serial + separator + "91" + fromSet82(input, 4) + separator +
                             "92" + signature;
    checkReading(text, separatorKind == 1 ? "~" : "");
    const ScannedCode code = catalogue::readScannedCode(text, separatorKind == 1 ? "~" : "");
    fuzz::check(code.shown.find(signature) == std::string::npos, "no crypto tail is shown", text);
    if (valid)
        checkFound(code, gtin, text);
    else
        fuzz::check(code.shown == gtin, "a misread GTIN is shown as read", text);
}

// The tobacco pack's 29 characters: GTIN, 7-character serial, 8-character check code.
void checkTobaccoCode(FuzzedDataProvider& input) {
    const bool valid = input.ConsumeBool();
    const std::string gtin = gtinDigits(input, 14, valid);
    const std::string check = "k" + fromSet82(input, 7);
    const std::string text =
        (input.ConsumeBool() ? "]d1" : "") + gtin + fromSet82(input, 7) + check;
    checkReading(text, "");
    const ScannedCode code = catalogue::readScannedCode(text, "");
    fuzz::check(code.shown.find(check) == std::string::npos, "no check code is shown", text);
    // Without an identifier a GTIN starting 01 also reads as an element
    // string's; a valid one of those is shown when the pack's GTIN fails.
    const bool alsoElementString = gtin.starts_with("01") && !text.starts_with("]");
    if (valid)
        checkFound(code, gtin, text);
    else if (!alsoElementString)
        fuzz::check(code.shown == gtin, "a misread GTIN is shown as read", text);
}

std::string percentEncodedSome(FuzzedDataProvider& input, std::string_view text) {
    std::string encoded;
    for (char c : text) {
        if (input.ConsumeBool() || c == '/' || c == '?' || c == '#' || c == '%') {
            constexpr char hex[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += hex[static_cast<unsigned char>(c) >> 4];
            encoded += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// A Digital Link URI with a stem, the GTIN zero-suppressed or not, qualifiers
// in their order with encoded values, a query and a fragment.
void checkDigitalLink(FuzzedDataProvider& input) {
    const std::size_t lengths[] = {8, 12, 13, 14};
    const std::size_t length = input.PickValueInArray(lengths);
    const bool valid = input.ConsumeBool();
    const std::string gtin = gtinDigits(input, length, valid);
    std::string uri = input.ConsumeBool() ? "https://" : "HTTP://";
    uri += input.ConsumeBool() ? "id.gs1.org" : "brand.example.com:8443";
    for (int stem = input.ConsumeIntegralInRange(0, 3); stem > 0; --stem)
        uri +=
            "/" + percentEncodedSome(input, fromSet82(input, input.ConsumeIntegralInRange(1, 8)));
    uri += (input.ConsumeBool() ? "/01/" : "/gtin/") + percentEncodedSome(input, gtin);
    for (const char* qualifier : {"22", "10", "21"})
        if (input.ConsumeBool())
            uri += std::string("/") + qualifier + "/" +
                   percentEncodedSome(input, fromSet82(input, input.ConsumeIntegralInRange(1, 20)));
    if (input.ConsumeBool())
        uri += "?17=" + digits(input, 6) + "&01=" + gtinDigits(input, 14, true);
    if (input.ConsumeBool())
        uri += "#/01/" + gtinDigits(input, 14, true);
    const std::string text = (input.ConsumeBool() ? "]Q1" : "") + uri;
    checkReading(text, "");
    const ScannedCode code = catalogue::readScannedCode(text, "");
    const std::string gtin14 = std::string(14 - length, '0') + gtin;
    if (valid)
        checkFound(code, gtin14, uri);
    else
        fuzz::check(code.forms.size() == 1 && !code.reason.empty(),
                    "a URI with a bad GTIN is only itself, with a reason", uri);
}

// Compresses a UPC-A the way GS1 writes UPC-E; none where it has no UPC-E.
std::optional<std::string> upcEOf(std::string_view a) {
    if (a.size() != 12 || (a[0] != '0' && a[0] != '1'))
        return std::nullopt;
    const std::string_view m = a.substr(1, 5), i = a.substr(6, 5);
    const std::string n(1, a[0]), c(1, a[11]);
    if (m[2] <= '2' && m.substr(3) == "00" && i.substr(0, 2) == "00")
        return n + std::string(m.substr(0, 2)) + std::string(i.substr(2)) + m[2] + c;
    if (m.substr(3) == "00" && i.substr(0, 3) == "000")
        return n + std::string(m.substr(0, 3)) + std::string(i.substr(3)) + "3" + c;
    if (m[4] == '0' && i.substr(0, 4) == "0000")
        return n + std::string(m.substr(0, 4)) + i[4] + "4" + c;
    if (i.substr(0, 4) == "0000" && i[4] >= '5')
        return n + std::string(m) + i[4] + c;
    return std::nullopt;
}

void checkUpcE(FuzzedDataProvider& input) {
    const std::string upcE = digits(input, 8);
    if (const std::optional<std::string> upcA = catalogue::upcAOfUpcE(upcE)) {
        fuzz::check(validCheckDigit(*upcA), "a UPC-E expands to a valid UPC-A", upcE);
        fuzz::check(upcEOf(*upcA) == upcE, "the UPC-A compresses back to the UPC-E", upcE);
    }
    const std::string upcA = gtinDigits(input, 12, true);
    if (const std::optional<std::string> compressed = upcEOf(upcA))
        fuzz::check(catalogue::upcAOfUpcE(*compressed) == upcA, "a compressed UPC-A expands back",
                    upcA);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string separator = input.PickValueInArray(separators);
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
        checkMarkingCode(input);
        break;
    case 1:
        checkTobaccoCode(input);
        break;
    case 2:
        checkDigitalLink(input);
        break;
    case 3:
        checkUpcE(input);
        break;
    default: {
        // Any bytes, after an identifier the reader knows or one it does not.
        const std::string text =
            input.PickValueInArray(identifiers) + input.ConsumeRemainingBytesAsString();
        checkReading(text, separator);
        break;
    }
    }
    return 0;
}
