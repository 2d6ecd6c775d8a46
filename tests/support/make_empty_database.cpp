// make-empty-database PATH: an embedded database file without any table, for
// tests that need the lookup statement itself to fail.
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/DatabaseError.h"
#include "settings/MemIniFile.h"
#include "support/TestCatalogue.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make-empty-database PATH\n";
        return 2;
    }
    try {
        catalogue::Connection connection;
        catalogue::configureConnection(connection,
                                       settings::MemIniFile::fromBytes(testing_support::embeddedIni(
                                           std::filesystem::absolute(argv[1]).string())));
        connection.createDatabase();
        connection.close();
    } catch (const catalogue::DatabaseError& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
