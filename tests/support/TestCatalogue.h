#pragma once
// A throwaway catalogue database for tests: created on construction, filled
// with the fixture rows, dropped on destruction.
#include "catalogue/Connection.h"

#include <filesystem>
#include <string>

namespace testing_support {

// The test server ./test starts; fails the test run when it is not given.
struct ServerAccess {
    std::string host;
    std::string port;
    std::string password;
    std::string dataDir; // a folder the server may create databases in
};
const ServerAccess& serverAccess();

// The connection settings file text for a catalogue on the test server.
std::string serverIni(const std::string& databasePath);
// ... and for an embedded database file, opened in this process.
std::string embeddedIni(const std::string& databasePath);

// The settings text with one key's line given another value.
std::string replaceLine(std::string iniText, const std::string& key, const std::string& value);

// A unique path for a scratch database (on the server or local).
std::string scratchDatabasePath(const std::string& folder, const std::string& label);

class ScratchCatalogue {
public:
    // Creates the database named by the settings text and fills the fixture.
    explicit ScratchCatalogue(const std::string& iniText, bool withFixtureRows = true);
    ScratchCatalogue(const ScratchCatalogue&) = delete;
    ScratchCatalogue& operator=(const ScratchCatalogue&) = delete;
    ~ScratchCatalogue();

    const std::string& iniText() const { return iniText_; }
    // An attached admin connection to the catalogue.
    catalogue::Connection& admin() { return admin_; }

private:
    std::string iniText_;
    catalogue::Connection admin_;
};

// A scanned code and what the kiosk should show for it.
namespace fixture {
inline constexpr const char* milk = "4600000000011";          // vat 12, several price types
inline constexpr const char* noVat = "4600000000028";         // vat -1.00
inline constexpr const char* nullVat = "4600000000035";       // vat null
inline constexpr const char* noPriceOfType = "4600000000042"; // vat 0, only price type 2
inline constexpr const char* deletedItem = "4600000000059";
inline constexpr const char* deletedBarcode = "4600000000066";
inline constexpr const char* sharedBarcode = "4600000000073";  // two live items
inline constexpr const char* doubledBarcode = "4600000000080"; // one item, two rows
inline constexpr const char* twoPrices = "4600000000097";      // two prices of type 1
inline constexpr const char* cyrillicCode = "ШК-ХЛЕБ-01";
inline constexpr const char* quotedCode = "12'34";
inline constexpr const char* negativePrice = "4600000000103";
} // namespace fixture

} // namespace testing_support
