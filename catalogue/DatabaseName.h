#pragma once
#include <string>
#include <string_view>

namespace catalogue {

// Compares names (parameters, protocols, fields) without regard to ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

enum class Protocol { Local, TCPIP, NetBEUI, SPX };

// "Local", "TCPIP", "NetBEUI" or "SPX" regardless of letter case; any other text is Local.
Protocol parseProtocol(std::string_view text);

// A port text is read as a whole number; text that is not a number gives 0.
int portNumber(std::string_view text);

// The database name handed to the client library:
//   NetBEUI                      \\Server@Port\Database
//   SPX                          Server@Database
//   TCPIP, or another protocol
//   with a server named          Server/Port:Database
//   otherwise                    Database (same computer, or in-process)
std::string databaseName(std::string_view protocol, std::string_view server, std::string_view port,
                         std::string_view database);

// True when databaseName() gives the Server/Port:Database form, i.e. the
// client will open a TCP connection to Server at Port.
bool usesTcp(std::string_view protocol, std::string_view server);

} // namespace catalogue
