#include "BoundedConnect.h"

#include "LoginDeadline.h"
#include "TcpTry.h"
#include "catalogue/client/DatabaseError.h"
#include "catalogue/client/ParameterBlock.h"
#include "settings/IntegerText.h"

#include <iberror.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

std::string secondsText(std::chrono::seconds bound) {
    return std::to_string(bound.count()) + " s";
}

std::string unreachableText(const std::string& host, const std::string& detail) {
    return "Unable to complete network request to host \"" + host + "\".\n-" + detail;
}

// No address of the host completed a TCP handshake within the bound.
std::string noHandshakeText(const std::string& host, std::chrono::seconds bound) {
    return unreachableText(host, "Failed to establish a connection.\n-No answer within " +
                                     secondsText(bound));
}

[[noreturn]] void unreachable(const std::string& host, const std::string& detail) {
    throw DatabaseError(unreachableText(host, detail), isc_network_error);
}

struct AddressList {
    addrinfo* first = nullptr;
    AddressList() = default;
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() {
        if (first != nullptr)
            ::freeaddrinfo(first);
    }
};

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

// The client takes an IPv6 address in brackets; the lookup takes it bare.
std::string withoutBrackets(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// A name is looked up on a thread of its own under the deadline: a dead name
// service would otherwise hold the kiosk for its own time-outs. The thread
// finishes on its own; a late result is dropped. An address needs no lookup.
void resolve(const std::string& host, int port, Clock::time_point deadline,
             std::chrono::seconds bound, AddressList& found) {
    const std::string bare = withoutBrackets(host);
    const std::string service = std::to_string(port);
    const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    if (::getaddrinfo(bare.c_str(), service.c_str(), &numeric, &found.first) == 0)
        return;
    found.first = nullptr;

    struct Resolution {
        std::mutex mutex;
        std::condition_variable resolved;
        bool done = false;
        int rc = 0;
        AddressList addresses;
    };
    const auto resolution = std::make_shared<Resolution>();
    std::thread([resolution, bare, service] {
        const addrinfo hints = streamHints(AI_NUMERICSERV);
        addrinfo* addresses = nullptr;
        const int rc = ::getaddrinfo(bare.c_str(), service.c_str(), &hints, &addresses);
        std::lock_guard lock(resolution->mutex);
        resolution->rc = rc;
        resolution->addresses.first = addresses;
        resolution->done = true;
        resolution->resolved.notify_all();
    }).detach();
    std::unique_lock lock(resolution->mutex);
    if (!resolution->resolved.wait_until(lock, deadline, [&] { return resolution->done; }))
        unreachable(host,
                    "Failed to locate host machine.\n-No answer from the name service within " +
                        secondsText(bound));
    if (resolution->rc != 0)
        unreachable(host, std::string("Failed to locate host machine.\n-") +
                              ::gai_strerror(resolution->rc));
    std::swap(found.first, resolution->addresses.first);
}

// The lookup's order (the system's preference), with the address families
// taking turns, so that a family the network does not carry costs one try.
std::vector<const addrinfo*> inTurns(const addrinfo* first) {
    std::vector<const addrinfo*> preferred, other;
    for (const addrinfo* a = first; a != nullptr; a = a->ai_next)
        (a->ai_family == first->ai_family ? preferred : other).push_back(a);
    std::vector<const addrinfo*> order;
    for (std::size_t i = 0; i < std::max(preferred.size(), other.size()); ++i) {
        if (i < preferred.size())
            order.push_back(preferred[i]);
        if (i < other.size())
            order.push_back(other[i]);
    }
    return order;
}

// A connection not answered within this long gets a rival to the next
// address ("happy eyeballs"): a server on the shop's network answers well
// within it, and an address that drops packets then costs a quarter second,
// not the bound.
constexpr std::chrono::milliseconds nextAddressAfter{250};

// The client's own connect waits for the kernel's handshake retries (about
// two minutes) before its time-out starts, trying the addresses one by one:
// a host that drops packets would freeze the scan that long. These TCP
// connections under the deadline find the address that answers first.
const addrinfo* reachFirst(const std::string& host, const addrinfo* addresses,
                           Clock::time_point deadline, std::chrono::seconds bound) {
    const std::vector<const addrinfo*> order = inTurns(addresses);
    std::vector<TcpTry> running;
    std::size_t next = 0;
    auto nextStart = Clock::now();
    std::string lastError;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        if (next < order.size() && (running.empty() || now >= nextStart)) {
            TcpTry attempt(order[next++]);
            if (attempt.state() == TcpTry::State::Connected)
                return attempt.address();
            if (attempt.state() == TcpTry::State::Failed) {
                lastError = attempt.error();
                continue;
            }
            running.push_back(std::move(attempt));
            nextStart = now + nextAddressAfter;
            continue;
        }
        if (running.empty())
            break;
        const auto until = next < order.size() ? std::min(deadline, nextStart) : deadline;
        TcpTry::waitForAny(running, std::chrono::ceil<std::chrono::milliseconds>(until - now));
        for (std::size_t i = running.size(); i-- > 0;) {
            if (running[i].state() == TcpTry::State::Connected)
                return running[i].address();
            if (running[i].state() == TcpTry::State::Failed) {
                lastError = running[i].error();
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                nextStart = Clock::now(); // a refusal hands over at once
            }
        }
    }
    if (!running.empty() || lastError.empty())
        throw DatabaseError(noHandshakeText(host, bound), isc_network_error);
    unreachable(host, "Failed to establish a connection.\n-" + lastError);
}

// An address as text, without brackets.
std::string numericText(const addrinfo* address) {
    char text[NI_MAXHOST] = {};
    ::getnameinfo(address->ai_addr, static_cast<socklen_t>(address->ai_addrlen), text, sizeof text,
                  nullptr, 0, NI_NUMERICHOST);
    return text;
}

} // namespace

std::string tcpDatabaseName(std::string_view server, int port, std::string_view database) {
    return std::string(server) + "/" + std::to_string(port) + ":" + std::string(database);
}

std::chrono::seconds connectBound(std::string_view loginTimeOut) {
    constexpr std::int32_t day = 86400; // as long as anyone would wait
    const auto value = settings::parseInteger(loginTimeOut);
    if (value && *value > 0)
        return std::chrono::seconds(std::min(*value, day));
    return defaultConnectBound;
}

AttachmentHandle attachWithin(const TcpTarget& given, std::string dpb, std::chrono::seconds bound) {
    startNetworking();
    const auto started = Clock::now();
    // No host: the client connects to this machine by its own name.
    TcpTarget target = given;
    if (target.host.empty())
        target.host = localHostName();
    AddressList addresses;
    resolve(target.host, target.port, started + bound, bound, addresses);
    // Several addresses are raced to find one that answers. A single one
    // needs no try of its own where the client's connect is bounded too.
    const bool raced = addresses.first->ai_next != nullptr || !clientConnectIsBounded();
    const std::string address = numericText(
        raced ? reachFirst(target.host, addresses.first, started + bound, bound) : addresses.first);
    // The address reached, in the form the client takes, so that the client
    // looks nothing up: a name service that answered once may not again.
    const std::string databaseName =
        tcpDatabaseName(address.find(':') == std::string::npos ? address : "[" + address + "]",
                        target.port, target.database);
    // The client's time-out covers the server's first answer.
    addDpbNumber(dpb, isc_dpb_connect_timeout, static_cast<std::uint32_t>(bound.count()));

    // One attach over TCP at a time in the process: the links an attach
    // opened are then exactly the new ones, and no other is cut with them.
    static std::mutex oneLoginAtATime;
    const std::lock_guard login(oneLoginAtATime);
    LoginCuts cuts;
    try {
        return attachWithinDeadline(databaseName, dpb, target.port, started + bound, address, cuts);
    } catch (const DatabaseError& error) {
        if (cuts.connecting && !raced)
            // No handshake within the bound: as the race says it of several addresses.
            throw DatabaseError(noHandshakeText(target.host, bound), isc_network_error);
        if (!raced && error.code() == isc_network_error && !cuts.connected)
            // The client does not say why its connect failed (refused, no
            // route): a try of our own within what is left of the bound says
            // it. A failure costs these calls, not every scan.
            reachFirst(target.host, addresses.first, started + bound, bound);
        std::string message = error.what();
        // A refusal comes at once; an error at the bound is the client's
        // time-out, whose own words ("connection rejected") read like a refusal.
        const bool noAnswer = error.code() == isc_connect_reject || error.isLinkLost();
        if (cuts.connecting)
            message += "\n-The server did not accept the connection within " + secondsText(bound);
        else if (cuts.connected || (noAnswer && Clock::now() - started >= bound * 4 / 5))
            message += "\n-The server did not answer within " + secondsText(bound);
        // The client names the address the race reached; the settings name the host.
        if (raced && withoutBrackets(target.host) != address &&
            message.find("host \"" + address + "\"") != std::string::npos)
            message += "\n-Host \"" + target.host + "\" was reached at " + address;
        if (message == error.what())
            throw;
        throw DatabaseError(message, error.code());
    }
}

} // namespace catalogue
