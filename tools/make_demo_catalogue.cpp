// make-demo-catalogue PATH [PRODUCTS]: creates the demo catalogue as an
// embedded Firebird database file (no server). An existing file is kept.
#include "DemoCatalogue.h"

#include "catalogue/DatabaseError.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "Usage: make-demo-catalogue PATH [PRODUCTS]\n";
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    const int products = argc == 3 ? std::stoi(argv[2]) : 3000;
    if (std::filesystem::exists(path)) {
        std::cout << "demo catalogue: keeping " << path.string() << "\n";
        return 0;
    }
    try {
        catalogue::Connection connection;
        connection.setDriverName("FB");
        connection.params().add("Database=" + path.string());
        connection.params().add("User_Name=SYSDBA");
        connection.params().add("Password=");
        connection.params().add("CharacterSet=utf8");
        connection.params().add("Protocol=Local");
        connection.createDatabase();
        demo::createCatalogueTables(connection);
        demo::fillDemoCatalogue(connection, products);
        connection.close();
    } catch (const catalogue::DatabaseError& error) {
        std::cerr << "demo catalogue: " << error.what() << "\n";
        std::filesystem::remove(path);
        return 1;
    }
    std::cout << "demo catalogue: created " << path.string() << " with "
              << products + static_cast<int>(demo::demoBarcodes().size()) << " products\n";
    return 0;
}
