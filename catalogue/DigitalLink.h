#pragma once
// The web address in a pack's QR code (a GS1 Digital Link URI): any domain
// and path stem, then the GTIN as its primary key, its qualifiers, a query
// string. Pure functions of the text.
#include <optional>
#include <string>
#include <string_view>

namespace catalogue {

// True when the text starts with "http://" or "https://" in any letter case.
bool isWebAddress(std::string_view text);

struct DigitalLinkReading {
    std::optional<std::string> gtin; // 14 digits, check digit verified
    std::string reason;              // why none, for the log
};

// The GTIN of an uncompressed Digital Link URI: the right-most /01/ in the
// path followed only by the qualifiers /22/, /10/ and /21/ (or /235/), each
// at most once and in that order; the query string and the fragment are
// left out, every path segment percent-decoded, a GTIN-8, -12 or -13 padded
// to 14 digits. The short names of GS1's first Digital Link version (/gtin/,
// /cpv/, /lot/, /ser/) stand for their numbers: packs printed then are still
// sold, and the check digit guards the GTIN either way. A compressed URI (no
// key, a last path segment of ten or more base64url characters with letters
// of both cases) is recognised and not decompressed: no GTIN, with that as
// the reason.
DigitalLinkReading readDigitalLink(std::string_view uri);

} // namespace catalogue
