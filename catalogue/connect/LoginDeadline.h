#pragma once
// Keeps the client library's attach within the connect bound, each platform
// its own way: the client's own time-out covers only the wait for the
// server's first answer.
#include "catalogue/client/ClientHandles.h"

#include <chrono>
#include <string>

namespace catalogue {

// What was given up at the bound.
struct LoginCuts {
    bool connecting = false; // a link of the attach while it was still connecting
    bool connected = false;  // the attach once connected: the server did not answer
};

// Whether the client's own TCP connect is given up at the bound too. Where
// it is not, the kiosk connects to the server first itself, so that a host
// that does not answer is reported within the bound.
bool clientConnectIsBounded();

// Attaches with `dpb`; past `bound` the links to `port` that this attach
// opened and that are still connecting are given up, and a second later the
// attach itself. Throws the client's error (or, where the attach is given
// up whole, one naming `host`), with `cuts` saying what was given up.
AttachmentHandle attachWithinDeadline(const std::string& databaseName, const std::string& dpb,
                                      int port, std::chrono::steady_clock::time_point bound,
                                      const std::string& host, LoginCuts& cuts);

} // namespace catalogue
