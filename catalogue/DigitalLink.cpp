#include "DigitalLink.h"

#include "Gs1Code.h"

#include <algorithm>
#include <array>
#include <vector>

namespace catalogue {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return p == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
           });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view segment) {
    std::string decoded;
    decoded.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
            continue;
        }
        if (i + 2 >= segment.size())
            return std::nullopt;
        const int high = hexValue(segment[i + 1]);
        const int low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The short names of the first Digital Link version, for their AIs.
struct ShortName {
    std::string_view name;
    std::string_view ai;
};
constexpr std::array<ShortName, 4> shortNames = {{
    {"gtin", "01"},
    {"cpv", "22"},
    {"lot", "10"},
    {"ser", "21"},
}};

std::string_view aiOf(std::string_view segment) {
    const auto named = std::ranges::find(shortNames, segment, &ShortName::name);
    return named == shortNames.end() ? segment : named->ai;
}

// The place of a GTIN's qualifier in the order GS1 fixes (a consumer product
// variant, a batch, a serial or a third party's serial); -1 for any other AI.
int qualifierRank(std::string_view ai) {
    if (ai == "22")
        return 0;
    if (ai == "10")
        return 1;
    if (ai == "21" || ai == "235")
        return 2;
    return -1;
}

bool qualifiersInOrder(const std::vector<std::string>& segments, std::size_t from) {
    int last = -1;
    for (std::size_t i = from; i + 1 < segments.size(); i += 2) {
        const int rank = qualifierRank(aiOf(segments[i]));
        if (rank <= last || segments[i + 1].empty())
            return false;
        last = rank;
    }
    return true;
}

std::optional<std::string> gtinOfKey(std::string_view value) {
    constexpr std::array<std::size_t, 4> lengths = {8, 12, 13, 14};
    if (std::ranges::find(lengths, value.size()) == lengths.end())
        return std::nullopt;
    std::string gtin = std::string(14 - value.size(), '0') + std::string(value);
    if (!hasValidCheckDigit(gtin))
        return std::nullopt;
    return gtin;
}

// GS1's compression puts the whole identifier into one path segment of
// base64url characters; ten or more with letters of both cases, as its binary
// gives, tell it from a word or a number.
bool looksCompressed(std::string_view segment) {
    const auto in = [](char c, char low, char high) { return c >= low && c <= high; };
    return segment.size() >= 10 &&
           std::ranges::all_of(segment,
                               [&](char c) {
                                   return in(c, 'A', 'Z') || in(c, 'a', 'z') || in(c, '0', '9') ||
                                          c == '_' || c == '-';
                               }) &&
           std::ranges::any_of(segment, [&](char c) { return in(c, 'A', 'Z'); }) &&
           std::ranges::any_of(segment, [&](char c) { return in(c, 'a', 'z'); });
}

DigitalLinkReading none(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

} // namespace

bool isWebAddress(std::string_view text) {
    return startsWithIgnoringCase(text, "http://") || startsWithIgnoringCase(text, "https://");
}

DigitalLinkReading readDigitalLink(std::string_view uri) {
    if (!isWebAddress(uri))
        return none("not a web address");
    std::string_view rest = uri.substr(uri.find("://") + 3);
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    const std::size_t slash = rest.find('/');
    if (slash == 0 || rest.empty())
        return none("a web address without a domain");
    if (slash == std::string_view::npos)
        return none("a web address without a path, so without a GTIN");

    std::vector<std::string_view> raw;
    for (std::string_view path = rest.substr(slash + 1);;) {
        const std::size_t end = path.find('/');
        raw.push_back(path.substr(0, end));
        if (end == std::string_view::npos)
            break;
        path.remove_prefix(end + 1);
    }
    if (raw.size() > 1 && raw.back().empty())
        raw.pop_back(); // one trailing slash, which GS1's own pattern for these URIs allows
    std::vector<std::string> segments;
    for (std::string_view segment : raw) {
        std::optional<std::string> decoded = percentDecoded(segment);
        if (!decoded)
            return none("a web address with a broken percent-encoding in its path");
        segments.push_back(std::move(*decoded));
    }

    // From the right, only where a key and its value leave pairs behind them;
    // below 0 the index wraps past the end.
    const std::size_t count = segments.size();
    for (std::size_t i = count - 2; count >= 2 && i < count; i -= 2) {
        if (aiOf(segments[i]) != "01" || !qualifiersInOrder(segments, i + 2))
            continue;
        if (std::optional<std::string> gtin = gtinOfKey(segments[i + 1]))
            return {std::move(gtin), {}};
        return none("a Digital Link URI whose GTIN is not 8, 12, 13 or 14 digits with a valid "
                    "check digit");
    }
    if (std::ranges::any_of(segments, [](const std::string& s) { return aiOf(s) == "01"; }))
        return none("a Digital Link URI whose path after the GTIN is not /22/, /10/, /21/ with "
                    "their values, in this order");
    if (looksCompressed(raw.back()))
        return none("a compressed Digital Link URI, which the kiosk does not decompress");
    return none("a web address with no GTIN (/01/) in its path");
}

} // namespace catalogue
