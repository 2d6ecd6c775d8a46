// make-demo-catalogue PATH [PRODUCTS]: creates the demo catalogue as an
// embedded Firebird database file (no server). An existing file is kept.
#include "DemoCatalogue.h"

#include "catalogue/client/DatabaseError.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Usage: make-demo-catalogue PATH [PRODUCTS]\n";
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    int products = 3000;
    if (argc == 3) {
        const auto [end, error] =
            std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), products);
        if (error != std::errc() || *end != '\0' || products < 0 || products > 1000000) {
            std::cerr << "make-demo-catalogue: PRODUCTS must be a whole number from 0 to 1000000\n";
            return 2;
        }
    }
    if (std::filesystem::exists(path)) {
        std::cout << "demo catalogue: keeping " << path.string() << "\n";
        return 0;
    }
    // Built under another name and renamed when complete, so that an
    // interrupted build is never taken for a finished one.
    std::filesystem::path building = path;
    building += ".building";
    std::filesystem::remove(building);
    try {
        catalogue::Connection connection;
        connection.setDriverName("FB");
        connection.params().add("Database=" + building.string());
        connection.params().add("User_Name=SYSDBA");
        connection.params().add("Password=");
        connection.params().add("CharacterSet=utf8");
        connection.params().add("Protocol=Local");
        connection.createDatabase();
        demo::createCatalogueTables(connection);
        demo::fillDemoCatalogue(connection, products);
        connection.close();
        std::filesystem::rename(building, path);
    } catch (const catalogue::DatabaseError& error) {
        std::cerr << "demo catalogue: " << error.what() << "\n";
        std::filesystem::remove(building);
        return 1;
    }
    std::cout << "demo catalogue: created " << path.string() << " with "
              << products + static_cast<int>(demo::demoBarcodes().size()) << " products\n";
    return 0;
}
