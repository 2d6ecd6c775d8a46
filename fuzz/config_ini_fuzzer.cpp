// config.ini reader: any file gives valid, bounded UTF-8 without line breaks;
// a value written into a file reads back trimmed, unquoted and cut at 2047
// UTF-16 units without splitting a surrogate pair.
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "settings/DisplaySettings.h"
#include "settings/IntegerText.h"
#include "settings/ProfileFile.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

using settings::ProfileFile;
namespace display = settings::display;

constexpr std::array keys{display::showQuantityKey, display::priceTypeKey,
                          display::currencyNameKey};

void checkValue(const std::string& value) {
    fuzz::check(fuzz::isValidUtf8(value), "value is valid UTF-8", value);
    fuzz::check(fuzz::utf16Units(value) <= ProfileFile::maxValueLength,
                "value is at most 2047 UTF-16 units", value);
    fuzz::check(value.find_first_of("\r\n") == std::string::npos, "value holds no line break",
                value);
}

void checkAnyFile(std::string_view bytes) {
    const ProfileFile profile = ProfileFile::fromBytes(bytes);
    for (std::string_view key : keys)
        checkValue(profile.readString(display::section, key, ""));
    const settings::DisplaySettings s = settings::readDisplaySettings(profile);
    checkValue(s.currencyName);
    fuzz::check(fuzz::isTrimmed(s.currencyName), "currency name is trimmed", s.currencyName);
}

// What the platform reader gives for a value line: blanks dropped, one pair
// of matching quotes dropped, at most 2047 UTF-16 units, never half a pair.
std::u16string expectedValue(std::u32string_view written) {
    std::u32string_view value = fuzz::trimmed(written);
    if (value.size() >= 2 && (value.front() == U'"' || value.front() == U'\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::u16string units = fuzz::toUtf16(value);
    if (units.size() > ProfileFile::maxValueLength) {
        units.resize(ProfileFile::maxValueLength);
        if (units.back() >= 0xD800 && units.back() <= 0xDBFF)
            units.pop_back();
    }
    return units;
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u32string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        text.push_back(c);
        i += length;
    }
    return fuzz::toUtf16(text);
}

void checkRoundTrip(FuzzedDataProvider& input) {
    enum class Encoding { Utf8, Utf8WithMark, Utf16le };
    const auto encoding =
        input.PickValueInArray({Encoding::Utf8, Encoding::Utf8WithMark, Encoding::Utf16le});
    const std::string_view key = input.PickValueInArray(keys);
    const char* lineEnd = input.PickValueInArray({"\r\n", "\n", "\r"});
    const std::string keySpelling =
        fuzz::withLetterCase(key, input.ConsumeIntegral<std::uint64_t>());
    const std::string section =
        fuzz::withLetterCase(display::section, input.ConsumeIntegral<std::uint8_t>());
    const bool lineBeforeSection = input.ConsumeBool();
    const bool keyGivenTwice = input.ConsumeBool();
    const std::u32string blanksBefore(input.ConsumeIntegralInRange(0, 3), U' ');
    const std::u32string blanksAround(input.ConsumeIntegralInRange(0, 3), U'\t');
    const std::u32string value = fuzz::consumeText(input, 4200);

    auto text = [](std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); };
    const std::u32string end = text(lineEnd);
    std::u32string file;
    if (lineBeforeSection)
        file += text(keySpelling) + U"=before any section" + end;
    file += U"[ " + text(section) + U" ]" + end;
    file += blanksBefore + text(keySpelling) + blanksAround + U"=" + blanksAround + value + end;
    if (keyGivenTwice)
        file += text(key) + U"=the second line, which does not count" + end;

    std::string bytes;
    switch (encoding) {
    case Encoding::Utf8:
        bytes = fuzz::toUtf8(file);
        break;
    case Encoding::Utf8WithMark:
        bytes = "\xEF\xBB\xBF" + fuzz::toUtf8(file);
        break;
    case Encoding::Utf16le:
        bytes = "\xFF\xFE" + fuzz::toUtf16leBytes(fuzz::toUtf16(file));
        break;
    }
    const ProfileFile profile = ProfileFile::fromBytes(bytes);
    const std::string read = profile.readString(display::section, key, "default");
    checkValue(read);
    fuzz::check(utf16FromUtf8(read) == expectedValue(value),
                "a written value reads back trimmed, unquoted and cut at 2047 units", read);

    const settings::DisplaySettings s = settings::readDisplaySettings(profile);
    if (key == display::currencyNameKey) {
        fuzz::check(s.currencyName == fuzz::trimBytes(read), "currency name is the value trimmed",
                    s.currencyName);
    } else {
        const std::int32_t fallback =
            key == display::priceTypeKey ? display::priceTypeDefault : display::showQuantityDefault;
        const std::int32_t got = key == display::priceTypeKey ? s.priceType : s.showQuantity;
        fuzz::check(got == settings::parseInteger(read).value_or(fallback),
                    "an integer key is its value converted, else its default", read);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkAnyFile(bytes);
    FuzzedDataProvider input(data, size);
    checkRoundTrip(input);
    return 0;
}
