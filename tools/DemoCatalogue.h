#pragma once
// The demo catalogue: the shop's three tables, filled with products whose
// barcodes reach every screen the kiosk can show.
#include "catalogue/Connection.h"

#include <string>
#include <string_view>
#include <vector>

namespace demo {

// The catalogue tables with the indexes a shop's catalogue would have.
void createCatalogueTables(catalogue::Connection& connection);

// Fills the tables with the special products below plus `productCount`
// ordinary ones with Cyrillic names, EAN-13 barcodes and three price types.
void fillDemoCatalogue(catalogue::Connection& connection, int productCount);

struct DemoBarcode {
    std::string code;
    std::string shows; // what the kiosk shows for it, with the default settings
};
const std::vector<DemoBarcode>& demoBarcodes();

// Text as an SQL string literal, every "'" doubled (unlike the scanned
// code's literal, not trimmed).
std::string quoted(std::string_view text);

// A valid EAN-13 from its first twelve digits.
std::string ean13(const std::string& twelveDigits);

} // namespace demo
