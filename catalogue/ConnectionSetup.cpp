#include "ConnectionSetup.h"

#include "settings/ConnectionSettings.h"

namespace catalogue {

void configureConnection(Connection& connection, const settings::MemIniFile& ini) {
    namespace keys = settings::connection;
    auto read = [&](const keys::Key& key) {
        return ini.readString(keys::section, key.name, key.defaultValue);
    };
    connection.close();
    ConnectionParams& params = connection.params();
    params.clear();
    connection.setDriverName("FB");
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
}

} // namespace catalogue
