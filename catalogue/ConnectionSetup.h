#pragma once
#include "Connection.h"
#include "settings/MemIniFile.h"

namespace catalogue {

// Disconnects and rebuilds the connection from dbConnection.ini: driver "FB"
// and the ten parameter lines in their fixed order. Does not connect.
// Throws DatabaseError when a key name in [CONNECTION] holds a NUL.
void configureConnection(Connection& connection, const settings::MemIniFile& ini);

} // namespace catalogue
