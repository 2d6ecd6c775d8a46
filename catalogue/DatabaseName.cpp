#include "DatabaseName.h"

#include "connect/BoundedConnect.h"

#include "settings/IntegerText.h"

#include <algorithm>
#include <cctype>

namespace catalogue {
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

Protocol parseProtocol(std::string_view text) {
    if (equalsIgnoringCase(text, "TCPIP"))
        return Protocol::TCPIP;
    if (equalsIgnoringCase(text, "NetBEUI"))
        return Protocol::NetBEUI;
    if (equalsIgnoringCase(text, "SPX"))
        return Protocol::SPX;
    return Protocol::Local;
}

int portNumber(std::string_view text) {
    return settings::parseInteger(text).value_or(0);
}

bool usesTcp(std::string_view protocol, std::string_view server) {
    const Protocol p = parseProtocol(protocol);
    return p == Protocol::TCPIP || (p == Protocol::Local && !server.empty());
}

std::string databaseName(std::string_view protocol, std::string_view server, std::string_view port,
                         std::string_view database) {
    const std::string portText = std::to_string(portNumber(port));
    switch (parseProtocol(protocol)) {
    case Protocol::NetBEUI:
        return "\\\\" + std::string(server) + "@" + portText + "\\" + std::string(database);
    case Protocol::SPX:
        return std::string(server) + "@" + std::string(database);
    default:
        break;
    }
    if (usesTcp(protocol, server))
        return tcpDatabaseName(server, portNumber(port), database);
    return std::string(database);
}

} // namespace catalogue
