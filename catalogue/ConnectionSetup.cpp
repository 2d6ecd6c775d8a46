#include "ConnectionSetup.h"

#include "catalogue/client/DatabaseError.h"
#include "settings/ConnectionSettings.h"
#include "settings/Text.h"

#include <iberror.h>

namespace catalogue {

namespace {

// The driver's parameter lines from the file, in their fixed order.
ConnectionParams paramsFrom(const settings::MemIniFile& ini) {
    namespace keys = settings::connection;
    auto read = [&](const keys::Key& key) {
        return ini.readString(keys::section, key.name, key.defaultValue);
    };
    // A reader that stops at a NUL would take "password\0x" for the password
    // key; ours would not. Rather than guess, the file is refused, as a NUL
    // in a value is. The name is quoted only when it is a key's: any other
    // text before the NUL may be the password.
    const std::u32string section = settings::foldCase(settings::decodeUtf8(keys::section));
    for (const settings::EntryLine& line : ini.entryLines())
        if (const auto nul = line.key.find('\0');
            nul != std::string::npos &&
            settings::foldCase(settings::decodeUtf8(line.section)) == section) {
            const std::string name = line.key.substr(0, nul);
            const std::string where =
                " on line " + std::to_string(line.number) + " holds a NUL character in its name";
            throw DatabaseError(settings::isConnectionKey(name)
                                    ? "Connection setting \"" + name + "\\0…\"" + where
                                    : "A connection setting" + where,
                                isc_bad_dpb_content);
        }
    ConnectionParams params;
    params.add("Database=" + read(keys::database));
    params.add("User_Name=" + read(keys::userId));
    params.add("Password=" + read(keys::password));
    params.add("Server=" + read(keys::dataSource));
    params.add("Port=" + read(keys::port));
    params.add("CharacterSet=utf8");
    params.add("DriverID=FB");
    params.add("Protocol=" + read(keys::protocol));
    params.add("LoginTimeOut=" + read(keys::connectionTimeout));
    params.add("Pooled=false");
    return params;
}

} // namespace

void configureConnection(Connection& connection, const settings::MemIniFile& ini) {
    connection.close();
    ConnectionParams params = paramsFrom(ini);
    connection.setDriverName("FB");
    connection.params() = std::move(params);
}

void connectForScan(Connection& connection, const settings::MemIniFile& ini, bool keepOpen,
                    std::chrono::milliseconds idleCheckAfter) {
    if (!keepOpen) {
        configureConnection(connection, ini);
        connection.open();
        return;
    }
    ConnectionParams params;
    try {
        params = paramsFrom(ini);
    } catch (const DatabaseError&) {
        connection.close(); // a file refused is a change too
        throw;
    }
    if (connection.connected() && connection.params() == params &&
        (connection.idleFor() <= idleCheckAfter ||
         connection.answersWithin(Connection::idleCheckBound)))
        return;
    connection.close();
    connection.setDriverName("FB");
    connection.params() = std::move(params);
    connection.open();
}

} // namespace catalogue
