#pragma once
// The few socket calls the test support makes that differ between Berkeley
// sockets and Winsock; everything else is the same call on both.
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace testing_support::sockets {

// A socket descriptor or handle; `none` where there is none.
using Socket = std::intptr_t;
inline constexpr Socket none = -1;

// Before the first call of the socket library (Winsock's start-up; nothing elsewhere).
void startUp();
// A socket not inherited by child processes; `none` when it cannot be made.
Socket open(int family, int type, bool nonBlocking = false);
Socket accept(Socket listener);
void close(Socket socket);
// Closes with a reset, not an orderly end, as a pulled cable or a crashed server does.
void reset(Socket socket);
// Ends both directions at once, waking a thread that polls the socket.
void shutdown(Socket socket);
void enable(Socket socket, int level, int option);

// What is there to read, without waiting: the bytes read, 0 at the peer's
// end, -1 at an error and -2 when nothing is there yet.
long receiveNow(Socket socket, char* buffer, std::size_t size);
// Sends without a signal when the peer has gone; the bytes sent or -1.
long send(Socket socket, const char* buffer, std::size_t size);

struct Waiting {
    Socket socket;
    bool readable = false; // set by waitForAny: readable, at its end, or failed
};
// Waits up to `milliseconds` for any of `sockets`; false when none was ready.
bool waitForAny(Waiting* sockets, std::size_t count, int milliseconds);

} // namespace testing_support::sockets
