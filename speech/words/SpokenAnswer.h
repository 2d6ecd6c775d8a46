#pragma once
// What a shopper hears for each outcome of a scan: Russian, the language of
// the screen, built from the values the screen shows and never from its
// formatted text.
#include <string>
#include <string_view>

namespace speech {

struct FoundProduct {
    std::string price;        // as formatPrice writes it without grouping: "22328", "1234.5"
    std::string currencyName; // config.ini's currency_name
    bool withoutVat = false;  // the item is sold without VAT
    std::string name;         // as the catalogue holds it, read as it stands
};

// The price first, which is what the shopper scanned for, then the VAT note
// it depends on, then the name: the longest part, which a shopper who knows
// what is in their hand can cut short with the next scan.
std::string foundAnswer(const FoundProduct& product, bool fromLocalCopy);

// config.ini's not_found_text when it is set, else a fixed phrase: without
// one a shopper who cannot see the prompt come back would hear nothing.
std::string notFoundAnswer(std::string_view notFoundText, bool fromLocalCopy);

// The kind of failure behind a message box, said in place of the client
// library's English text, which names hosts and files no shopper can act on.
enum class Failure { NoConnection, LookupFailed };
std::string failureAnswer(Failure failure);

} // namespace speech
