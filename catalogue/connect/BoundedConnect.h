#pragma once
// Keeps a connection attempt within a bound of time: a server host that has
// gone off the network, a port that accepts and never answers, or a server
// that takes no new connection, is reported as the client reports it, within
// the bound, not minutes later.
#include "catalogue/client/ClientHandles.h"

#include <chrono>
#include <string>
#include <string_view>

namespace catalogue {

// Without a usable connection_timeout, a scan gives up on a silent server
// after this long: long enough for a slow link, short enough that a shopper
// still waits for the answer.
inline constexpr std::chrono::seconds defaultConnectBound{15};

// LoginTimeOut when it is a positive whole number (a day at most), else the default.
std::chrono::seconds connectBound(std::string_view loginTimeOut);

// A database on a server reached over TCP: the parts of Server/Port:Database.
struct TcpTarget {
    // A name, or an address (an IPv6 one with or without brackets); empty
    // for this machine, as the client takes it.
    std::string host;
    int port = 0;
    std::string database;
};

// Server/Port:Database, the form for a server reached over TCP.
std::string tcpDatabaseName(std::string_view server, int port, std::string_view database);

// Attaches with `dpb`, taking at most about `bound` (a second more when the
// server stops answering in the middle of the login).
//
// The host is looked up once, under the bound. Several addresses are raced
// with TCP connections of our own first, so that one that drops packets does
// not take the whole bound; a single one is handed to the client as it is.
// The client gets the address, not the name, so that it looks nothing up
// again, with the bound as its connect time-out. Past the bound the attach is
// given up (see LoginDeadline.h), so that it returns. The client's message
// then gets a line saying what happened.
AttachmentHandle attachWithin(const TcpTarget& target, std::string dpb, std::chrono::seconds bound);

} // namespace catalogue
