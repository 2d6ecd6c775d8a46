#pragma once
#include "Connection.h"
#include "settings/MemIniFile.h"

namespace catalogue {

// Disconnects and rebuilds the connection from dbConnection.ini: driver "FB"
// and the ten parameter lines in their fixed order. Does not connect.
// Throws DatabaseError when a key name in [CONNECTION] holds a NUL.
void configureConnection(Connection& connection, const settings::MemIniFile& ini);

// Makes the connection ready for a scan with dbConnection.ini as it reads
// now. With `keepOpen`, an attachment whose parameters are all unchanged is
// kept; any change, or none kept, closes it and opens one afresh. Without,
// every scan gets a fresh attachment. A kept attachment idle longer than
// `idleCheckAfter` that does not answer within Connection::idleCheckBound is
// replaced. Throws DatabaseError.
void connectForScan(Connection& connection, const settings::MemIniFile& ini, bool keepOpen,
                    std::chrono::milliseconds idleCheckAfter = Connection::idleCheckAfter);

} // namespace catalogue
