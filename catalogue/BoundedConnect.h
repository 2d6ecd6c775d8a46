#pragma once
// Keeps a connection attempt within a bound of time: a server host that has
// gone off the network, or a port that accepts and never answers, is
// reported as the client reports it, within the bound, not minutes later.
#include "ClientHandles.h"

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

struct TcpTarget {
    std::string host;
    int port = 0;
};

// Attaches with `dpb`, taking at most about `bound`. For a server reached
// over TCP (`tcp` given), a TCP connection is made first under the bound,
// since the client's own time-out starts only once TCP is up; the client is
// then given the bound as its connect time-out. When the server never
// answered, the client's message gets a line saying so.
AttachmentHandle attachWithin(const std::string& databaseName, std::string dpb,
                              const TcpTarget* tcp, std::chrono::seconds bound);

} // namespace catalogue
