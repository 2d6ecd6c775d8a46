// The catalogue layer when the network or the server fails: every fault
// gives the client's message within its bound, and the next scan works.
// The faults are made by a proxy in front of the real test server.
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/DatabaseError.h"
#include "catalogue/connect/BoundedConnect.h"
#include "catalogue/connect/LoginDeadline.h"
#include "support/FaultProxy.h"
#include "support/ProcessCounts.h"
#include "support/TestCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#ifndef _WIN32
#include <netdb.h>
#include <unistd.h>
#endif

using namespace catalogue;
using namespace testing_support;
using Clock = std::chrono::steady_clock;
using Mode = FaultProxy::Mode;

namespace {

double secondsSince(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

struct ScanResult {
    std::optional<DisplayTexts> texts;
    std::string error; // empty when the scan got an answer
    // The error was the connection's: at the connect, or a lost link's
    // replacement at the statement (ConnectionFailure).
    bool failedToConnect = false;
    double seconds = 0;
};

// The first line of a message: the client's own words, before the lines
// that say how a bounded connect ended.
std::string firstLine(const std::string& message) {
    return message.substr(0, message.find('\n'));
}

} // namespace

class FaultFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "faults")));
    }
    static void TearDownTestSuite() { catalogue_.reset(); }

    // The settings of a kiosk that reaches the server through the proxy.
    std::string proxiedIni(const std::string& connectionTimeout = "2") const {
        return replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port())),
                           "connection_timeout", connectionTimeout);
    }

    // keep_connection: one attachment and a prepared statement serve scan after scan.
    virtual bool keepOpen() const { return false; }
    LookupSettings lookupSettings() const {
        return {.priceType = 1,
                .currencyName = "сум",
                .separators = {" ", ","},
                .prepared = keepOpen()};
    }

    void connect(const std::string& ini) {
        connectForScan(connection, settings::MemIniFile::fromBytes(ini), keepOpen(),
                       idleCheckAfter);
    }

    // One scan as the kiosk makes it: connect, look up, close (unless kept).
    ScanResult scan(const std::string& ini) {
        ScanResult result;
        const auto started = Clock::now();
        try {
            try {
                connect(ini);
            } catch (const DatabaseError& error) {
                throw ConnectionFailure(error);
            }
            result.texts =
                lookupBarcode(query, connection, lookupSettings(), LookupCode(fixture::milk));
        } catch (const ConnectionFailure& error) {
            result.error = error.what();
            result.failedToConnect = true;
        } catch (const DatabaseError& error) {
            result.error = error.what();
        }
        if (!keepOpen())
            connection.close();
        result.seconds = secondsSince(started);
        return result;
    }

    // A line of the fault table, measured where the test runs.
    void noteMeasured(const std::string& fault, double seconds) const {
        std::printf("measured: %s, %s: %.1f s\n", fault.c_str(),
                    keepOpen() ? "kept open" : "a connection per scan", seconds);
    }

    void expectNextScanWorks() {
        proxy.setMode(Mode::Forward);
        proxy.listen();
        const ScanResult next = scan(proxiedIni());
        EXPECT_EQ(next.error, "");
        ASSERT_TRUE(next.texts.has_value());
        EXPECT_EQ(next.texts->price, "22 328 сум");
    }

    FaultProxy proxy;
    Connection connection;
    Query query;
    std::chrono::milliseconds idleCheckAfter = Connection::idleCheckAfter;

private:
    static inline std::unique_ptr<ScratchCatalogue> catalogue_;
};

// Each fault is made with a connection per scan (the default) and kept open.
class CatalogueFaults : public FaultFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool keepOpen() const override { return GetParam(); }
};

// A scan makes one connection to the server (none more to check it first),
// or none at all while the attachment is kept open. Where the client's own
// connect cannot be bounded (Windows), the kiosk's try that reached the
// server comes before it.
TEST_P(CatalogueFaults, AScanConnectsOnceOrNotAtAll) {
    for (int i = 0; i < 3; ++i) {
        const ScanResult result = scan(proxiedIni());
        EXPECT_EQ(result.error, "");
    }
    const int perAttach = clientConnectIsBounded() ? 1 : 2;
    EXPECT_EQ(proxy.acceptedLinks(), keepOpen() ? perAttach : 3 * perAttach);
}

// Past the bound the links this attach opened are cut, and only those: the
// process's other attachment to the same server keeps working.
TEST_P(CatalogueFaults, TheCutLeavesTheProcesssOtherAttachmentAlone) {
    Connection other;
    Query otherQuery;
    connectForScan(other, settings::MemIniFile::fromBytes(proxiedIni()), true, idleCheckAfter);
    proxy.spareOpenLinks();
    proxy.setMode(Mode::FrozenAfterFirstAnswer);
    const ScanResult result = scan(proxiedIni("2"));
    EXPECT_NE(result.error.find("\n-The server did not answer within 2 s"), std::string::npos)
        << result.error;
    const auto texts =
        lookupBarcode(otherQuery, other, lookupSettings(), LookupCode(fixture::milk));
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->price, "22 328 сум");
    proxy.dropLinks();
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, RefusedAtOnce) {
    proxy.refuse();
    const ScanResult result = scan(proxiedIni());
    EXPECT_NE(result.error.find("Unable to complete network request to host \"127.0.0.1\""),
              std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("Connection refused"), std::string::npos) << result.error;
    EXPECT_LT(result.seconds, 2.0);
    noteMeasured("refused", result.seconds);
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, SilentFromTheStartIsGivenUpAtTheConnectBound) {
    const struct {
        std::string connectionTimeout;
        double bound;
    } cases[] = {
        {"2", 2}, {"error", defaultConnectBound.count()}, // without a usable time-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionTimeout);
        proxy.setMode(Mode::Silent);
        const ScanResult result = scan(proxiedIni(c.connectionTimeout));
        EXPECT_NE(result.error.find("connection rejected by remote interface"), std::string::npos)
            << result.error;
        EXPECT_NE(result.error.find("\n-The server did not answer within " +
                                    std::to_string(static_cast<int>(c.bound)) + " s"),
                  std::string::npos)
            << result.error;
        EXPECT_GE(result.seconds, c.bound - 0.5);
        EXPECT_LT(result.seconds, c.bound + 5);
        noteMeasured("accepts and never answers, connection_timeout=" + c.connectionTimeout,
                     result.seconds);
        expectNextScanWorks();
        proxy.dropLinks();
    }
}

TEST_P(CatalogueFaults, HangingInTheLoginIsGivenUpAtTheConnectBound) {
    proxy.setMode(Mode::FrozenAfterFirstAnswer);
    const ScanResult result = scan(proxiedIni("2"));
    EXPECT_NE(result.error.find("\n-The server did not answer within 2 s"), std::string::npos)
        << result.error;
    EXPECT_GE(result.seconds, 1.5);
    EXPECT_LT(result.seconds, 7);
    noteMeasured("a login that hangs, connection_timeout=2", result.seconds);
    proxy.dropLinks();
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, NoHandshakeIsGivenUpAtTheConnectBound) {
    DeafPort deaf;
    const struct {
        std::string connectionTimeout;
        int bound;
    } cases[] = {
        {"2", 2},
        {"error", static_cast<int>(defaultConnectBound.count())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionTimeout);
        const auto started = Clock::now();
        std::string message;
        try {
            connect(
                replaceLine(proxiedIni(c.connectionTimeout), "port", std::to_string(deaf.port())));
        } catch (const DatabaseError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "Unable to complete network request to host \"127.0.0.1\".\n"
                           "-Failed to establish a connection.\n-No answer within " +
                               std::to_string(c.bound) + " s");
        EXPECT_GE(secondsSince(started), c.bound - 0.5);
        EXPECT_LT(secondsSince(started), c.bound + 3);
        noteMeasured("drops SYNs, connection_timeout=" + c.connectionTimeout,
                     secondsSince(started));
    }
    expectNextScanWorks();
}

// A hung server whose accept queue is full: the client library's own
// connection gets no handshake, and its connect would wait for the kernel's
// retries, about two minutes. With one address there is no try of the
// kiosk's own before it (a name of several addresses: NameFaults).
TEST_P(CatalogueFaults, AServerThatTakesNoNewConnectionIsGivenUpAtTheConnectBound) {
    DeafPort full("127.0.0.1", 0, 0);
    const ScanResult result =
        scan(replaceLine(proxiedIni("2"), "port", std::to_string(full.port())));
    EXPECT_EQ(result.error, "Unable to complete network request to host \"127.0.0.1\".\n"
                            "-Failed to establish a connection.\n-No answer within 2 s");
    EXPECT_GE(result.seconds, 1.5);
    EXPECT_LT(result.seconds, 2 + 5);
    noteMeasured("takes no new connection (accept queue full), connection_timeout=2",
                 result.seconds);
    expectNextScanWorks();
}

// The client is handed the address in the form it reads: an IPv6 one in brackets.
TEST_P(CatalogueFaults, AServerAtAnIpv6Address) {
    std::unique_ptr<FaultProxy> proxy6;
    try {
        proxy6 = std::make_unique<FaultProxy>("::1");
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    for (const char* server : {"::1", "[::1]"}) {
        SCOPED_TRACE(server);
        const ScanResult result = scan(replaceLine(replaceLine(proxiedIni(), "data_source", server),
                                                   "port", std::to_string(proxy6->port())));
        EXPECT_EQ(result.error, "");
        ASSERT_TRUE(result.texts.has_value());
        EXPECT_EQ(result.texts->price, "22 328 сум");
    }
}

TEST_P(CatalogueFaults, FrozenMidStatementIsCancelledAndTheLinkCut) {
    connect(proxiedIni());
    proxy.setMode(Mode::Frozen);
    query.setCommandTimeout(std::chrono::milliseconds(500));
    const auto started = Clock::now();
    try {
        lookupBarcode(query, connection, lookupSettings(), LookupCode(fixture::milk));
        FAIL() << "a frozen link answered";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Command execution time-out of 500 ms expired"),
                  std::string::npos)
            << error.what();
    }
    // The cancel cannot reach the server: after a grace the link is cut.
    EXPECT_LT(secondsSince(started), 5.0);
    noteMeasured("frozen mid-statement, statement time-out 0.5 s", secondsSince(started));
    const auto closing = Clock::now();
    connection.close();
    EXPECT_LT(secondsSince(closing), 1.0);
    query.setCommandTimeout(std::chrono::milliseconds(10000));
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, DroppedMidStatementIsReadAgainOnAFreshLink) {
    connect(proxiedIni());
    proxy.setMode(Mode::Frozen);
    std::thread dropper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        proxy.setMode(Mode::Forward);
        proxy.dropLinks();
    });
    const auto started = Clock::now();
    const auto texts =
        lookupBarcode(query, connection, lookupSettings(), LookupCode(fixture::milk));
    dropper.join();
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->price, "22 328 сум");
    EXPECT_LT(secondsSince(started), 5.0);
    connection.close();
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, SilentAtTheDetachIsLeftBehindAtTheDetachBound) {
    connect(proxiedIni());
    EXPECT_TRUE(lookupBarcode(query, connection, lookupSettings(), LookupCode(fixture::milk)));
    proxy.setMode(Mode::Frozen);
    const auto closing = Clock::now();
    connection.close();
    const double seconds = secondsSince(closing);
    const double bound = std::chrono::duration<double>(Connection::detachBound).count();
    EXPECT_FALSE(connection.connected());
    EXPECT_GE(seconds, bound - 0.5);
    EXPECT_LT(seconds, bound + 3);
    noteMeasured("silent at the detach", seconds);
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, AServerRestartBetweenScans) {
    ASSERT_TRUE(scan(proxiedIni()).texts.has_value());
    proxy.dropLinks(); // the server goes down ...
    proxy.refuse();
    const ScanResult during = scan(proxiedIni());
    EXPECT_NE(during.error.find("Connection refused"), std::string::npos) << during.error;
    proxy.listen(); // ... and comes back
    expectNextScanWorks();

    // A connection opened before the restart is replaced at its first statement.
    connect(proxiedIni());
    proxy.dropLinks();
    EXPECT_TRUE(lookupBarcode(query, connection, lookupSettings(), LookupCode(fixture::milk)));
    connection.close();
    // Nothing of either link is left open.
    for (int i = 0; i < 100 && proxy.openLinks() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(proxy.openLinks(), 0);
}

const auto modeName = [](const auto& info) {
    return std::string(info.param ? "KeptOpen" : "ConnectPerScan");
};
INSTANTIATE_TEST_SUITE_P(Modes, CatalogueFaults, ::testing::Bool(), modeName);

// A kept link that died while idle costs the next scan one reconnect, within
// the connect bound, and never an error. (A reconnect that fails is the
// scan's error: AServerRestartBetweenScans, kept open.)
class KeptLinkFaults : public CatalogueFaults {};

TEST_P(KeptLinkFaults, ALinkResetWhileIdleIsReplacedAtTheNextScan) {
    ASSERT_TRUE(scan(proxiedIni()).texts.has_value());
    proxy.dropLinks(); // the server restarted while the kiosk waited
    const ScanResult next = scan(proxiedIni());
    EXPECT_EQ(next.error, "");
    ASSERT_TRUE(next.texts.has_value());
    EXPECT_EQ(next.texts->price, "22 328 сум");
    EXPECT_LT(next.seconds, 2.0 + 3);
    EXPECT_EQ(proxy.openLinks(), 1);
    noteMeasured("the next scan after a link reset between scans", next.seconds);
}

TEST_P(KeptLinkFaults, ALinkForgottenSilentlyWhileIdleIsReplacedAtTheNextScan) {
    ASSERT_TRUE(scan(proxiedIni()).texts.has_value());
    proxy.freezeOpenLinks(); // a firewall forgot it: its packets go nowhere
    idleCheckAfter = std::chrono::milliseconds::zero(); // "idle long enough" at once
    const ScanResult next = scan(proxiedIni());
    EXPECT_EQ(next.error, "");
    ASSERT_TRUE(next.texts.has_value());
    EXPECT_EQ(next.texts->price, "22 328 сум");
    const double checkBound = std::chrono::duration<double>(Connection::idleCheckBound).count();
    EXPECT_GE(next.seconds, checkBound - 0.5);
    EXPECT_LT(next.seconds, checkBound + 2.0 + 3);
    noteMeasured("the next scan after a link forgotten while idle", next.seconds);
    // The forgotten link was closed on our side; the new one serves the scan after.
    idleCheckAfter = Connection::idleCheckAfter;
    EXPECT_TRUE(scan(proxiedIni()).texts.has_value());
}

// A link that died without a word soon after its last answer, long before a
// firewall would forget it: the next scan finds out at its first question,
// not at the statement's time-out.
TEST_P(KeptLinkFaults, ALinkDeadSoonAfterItsLastAnswerIsReplacedAtTheNextScan) {
    ASSERT_TRUE(scan(proxiedIni()).texts.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a shopper's pause
    proxy.freezeOpenLinks();
    const ScanResult next = scan(proxiedIni());
    EXPECT_EQ(next.error, "");
    ASSERT_TRUE(next.texts.has_value());
    EXPECT_EQ(next.texts->price, "22 328 сум");
    const double checkBound = std::chrono::duration<double>(Connection::idleCheckBound).count();
    EXPECT_LT(next.seconds, checkBound + 2.0 + 3);
    noteMeasured("the next scan after a link dead 1.5 s after its answer", next.seconds);
}

// A kept link found dead at the statement, whose replacement cannot be
// attached: the scan never reached a server, and its error is the failed
// connection's, as when connecting per scan.
TEST_P(KeptLinkFaults, AReplacementThatCannotAttachIsAFailedConnection) {
    const struct {
        const char* fault;
        void (*apply)(FaultProxy&);
    } cases[] = {
        {"refused", [](FaultProxy& p) { p.refuse(); }},
        {"never answering", [](FaultProxy& p) { p.setMode(Mode::Silent); }},
        {"login hanging", [](FaultProxy& p) { p.setMode(Mode::FrozenAfterFirstAnswer); }},
    };
    const std::string ini = proxiedIni("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(scan(ini).error, "");
        proxy.dropLinks(); // a server restart: the kept link is reset
        c.apply(proxy);
        const ScanResult during = scan(ini);
        EXPECT_NE(during.error, "");
        EXPECT_TRUE(during.failedToConnect) << during.error;
        EXPECT_FALSE(connection.connected());
        EXPECT_LT(during.seconds, 1.0 + 3);
        noteMeasured(std::string("a replacement link ") + c.fault + ", connection_timeout=1",
                     during.seconds);
        proxy.setMode(Mode::Forward);
        proxy.listen();
        proxy.dropLinks();
    }
    expectNextScanWorks();
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptLinkFaults, ::testing::Values(true), modeName);

// An attach given up at the bound is left to end on its own (on Linux its
// links are cut; on Windows it goes on in a thread of its own until the
// client returns): over many such scans nothing of them piles up in the
// process, and once the link ends the next scan works.
TEST_F(FaultFixture, AttachesGivenUpAtTheBoundDoNotPileUp) {
    const std::string ini = proxiedIni("1");
    ASSERT_EQ(scan(ini).error, ""); // the client loaded, its own threads started
    // The proxy's own sockets are the process's too: two for each link it holds.
    const auto counts = [this] {
        ProcessCounts counts = processCounts();
        counts.handles -= 2 * proxy.openLinks();
        return counts;
    };
    const ProcessCounts before = counts();
    ProcessCounts most = before;
    const struct {
        const char* fault;
        bool linkEndsAfterEachScan;
    } cases[] = {
        {"a login that hangs until the link is dropped", true},
        {"a login that hangs for good", false},
    };
#ifdef _WIN32
    constexpr int scansPerCase = 25; // each leaves a thread of its own behind it for a while
#else
    constexpr int scansPerCase = 5; // the links are cut at the bound: nothing is left behind
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        proxy.setMode(Mode::FrozenAfterFirstAnswer);
        double slowest = 0;
        for (int i = 0; i < scansPerCase; ++i) {
            const ScanResult result = scan(ini);
            EXPECT_TRUE(result.failedToConnect) << result.error;
            EXPECT_LT(result.seconds, 1 + 3);
            slowest = std::max(slowest, result.seconds);
            if (c.linkEndsAfterEachScan)
                proxy.dropLinks();
            const ProcessCounts now = counts();
            most = {std::max(most.threads, now.threads), std::max(most.handles, now.handles)};
        }
        noteMeasured(std::string(c.fault) + ", connection_timeout=1, slowest of " +
                         std::to_string(scansPerCase),
                     slowest);
        proxy.dropLinks();
        expectNextScanWorks();
    }
    // The attaches given up on return once their links end; their threads
    // end a moment later.
    ProcessCounts after = counts();
    for (int i = 0; i < 30 && after.threads > before.threads + 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = counts();
    }
    std::printf("measured: threads %d before, %d at most, %d after; handles %d, %d, %d\n",
                before.threads, most.threads, after.threads, before.handles, most.handles,
                after.handles);
    // A few attaches at most are out at a time (three on Windows), each a
    // thread and its links, beside what the client and the watchdog start
    // once. A pile-up would show one of each for every faulted scan.
    EXPECT_LE(most.threads, before.threads + 4);
    EXPECT_LE(most.handles, before.handles + 30);
    EXPECT_LE(after.threads, before.threads + 2);
    EXPECT_LE(after.handles, before.handles + 20);
}

// With no host named ("/3050:/path"), the client connects to this machine by
// its own name: the kiosk's bounded connect reaches the same server, or
// fails as the client does, with the Protocol key given or left out.
TEST_P(CatalogueFaults, NoHostReachesWhatTheClientReaches) {
    const std::string ini = replaceLine(proxiedIni(), "data_source", "");
    const auto databaseStart = ini.find("\ndatabase=") + 10;
    const std::string database =
        ini.substr(databaseStart, ini.find('\n', databaseStart) - databaseStart);
    // The client alone: the name handed over as it stands.
    const ScanResult client =
        scan(replaceLine(replaceLine(ini, "Protocol", "Local"), "database",
                         "/" + std::to_string(proxy.port()) + ":" + database));
    std::string withoutProtocol = ini;
    const auto protocolLine = withoutProtocol.find("\nProtocol=");
    withoutProtocol.erase(protocolLine,
                          withoutProtocol.find('\n', protocolLine + 1) - protocolLine);
    for (const std::string& settings : {ini, withoutProtocol}) {
        SCOPED_TRACE(settings);
        const ScanResult kiosk = scan(settings);
        EXPECT_EQ(firstLine(kiosk.error), firstLine(client.error));
        EXPECT_EQ(kiosk.texts.has_value(), client.texts.has_value());
        if (kiosk.texts) {
            EXPECT_EQ(kiosk.texts->price, "22 328 сум");
        }
    }
    if (!client.texts)
        std::cout << "note: this machine's name does not reach the test server: " << client.error
                  << "\n";
}

#ifndef _WIN32
// Names come from /etc/hosts, /etc/resolv.conf and /etc/nsswitch.conf: the
// tests of names run in a mount namespace of their own, where this test's
// files lie over the machine's, which stay as they are. PrivateNames starts
// this program again there to run them. (Linux only: a mount namespace.)
namespace {

constexpr const char* privateNamesVariable = "CATALOGUE_FAULTS_PRIVATE_NAMES";
constexpr const char* nameServerAddress = "127.0.0.153";

const char* privateHosts = "127.0.0.1 localhost\n"
                           "::1 localhost\n"
                           "127.0.0.1 catalogue-one\n"
                           "127.0.0.2 catalogue-two\n"
                           "127.0.0.1 catalogue-two\n"
                           "::1 catalogue-six\n"
                           "127.0.0.1 catalogue-six\n";

// The addresses of a name, in the order the system prefers them.
std::vector<std::string> addressesOf(const std::string& name) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST] = {};
        ::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace

class NameFaults : public FaultFixture {
protected:
    static bool inPrivateNames() { return std::getenv(privateNamesVariable) != nullptr; }
    static void SetUpTestSuite() {
        if (inPrivateNames())
            FaultFixture::SetUpTestSuite();
    }
    void SetUp() override {
        if (!inPrivateNames())
            GTEST_SKIP() << "runs in a mount namespace of its own, started by PrivateNames";
    }

    std::string iniFor(const std::string& host, int port, const std::string& timeout) const {
        return replaceLine(replaceLine(proxiedIni(timeout), "data_source", host), "port",
                           std::to_string(port));
    }
};

// A name with two addresses, the first of which drops packets: the second is
// tried a moment later, not once the whole bound has gone on the first.
TEST_F(NameFaults, EveryAddressOfANameIsTriedWithinTheBound) {
    for (const char* name : {"catalogue-two", "catalogue-six"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> addresses = addressesOf(name);
        ASSERT_EQ(addresses.size(), 2u);
        // One port number on both addresses: a free one on the first may be
        // taken on the second, and then another is tried.
        std::unique_ptr<FaultProxy> working;
        std::unique_ptr<DeafPort> dropping;
        for (int attempt = 0; attempt < 10 && !dropping; ++attempt) {
            working = std::make_unique<FaultProxy>(addresses.back());
            try {
                dropping = std::make_unique<DeafPort>(addresses.front(), working->port());
            } catch (const std::runtime_error&) {
            }
        }
        ASSERT_TRUE(dropping);
        const ScanResult result = scan(iniFor(name, working->port(), "3"));
        EXPECT_EQ(result.error, "");
        ASSERT_TRUE(result.texts.has_value());
        EXPECT_EQ(result.texts->price, "22 328 сум");
        EXPECT_LT(result.seconds, 3);
    }
}

// A name server that answers the first lookup and is then silent: the client
// library is handed the address found, asks it nothing, and the scan finds
// the product within the bound.
TEST_F(NameFaults, ANameIsLookedUpOnce) {
    OnceAnsweringNameServer nameServer(nameServerAddress, "catalogue-dns", "127.0.0.1");
    if (!nameServer.listening())
        GTEST_SKIP() << "cannot listen on " << nameServerAddress << " port 53";
    const ScanResult result = scan(iniFor("catalogue-dns", proxy.port(), "3"));
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(result.texts.has_value());
    EXPECT_EQ(result.texts->price, "22 328 сум");
    EXPECT_LT(result.seconds, 3);
    EXPECT_GE(nameServer.answered(), 1);
    EXPECT_EQ(nameServer.unanswered(), 0);
}

// The row of the fault table that a test could not make without a name
// service of its own.
TEST_F(NameFaults, ASilentNameServiceIsGivenUpAtTheConnectBound) {
    OnceAnsweringNameServer nameServer(nameServerAddress, "catalogue-dns", "127.0.0.1", false);
    if (!nameServer.listening())
        GTEST_SKIP() << "cannot listen on " << nameServerAddress << " port 53";
    const ScanResult result = scan(iniFor("catalogue-dns", proxy.port(), "2"));
    EXPECT_EQ(result.error, "Unable to complete network request to host \"catalogue-dns\".\n"
                            "-Failed to locate host machine.\n"
                            "-No answer from the name service within 2 s");
    EXPECT_GE(result.seconds, 1.5);
    EXPECT_LT(result.seconds, 2 + 3);
}

// The client names the address it was handed; the message also names the
// host as the settings give it.
TEST_F(NameFaults, AFailureNamesTheHostBesideTheAddress) {
    {
        SCOPED_TRACE("one address, refused: the kiosk's own try says why, naming the host");
        proxy.refuse();
        const ScanResult result = scan(iniFor("catalogue-one", proxy.port(), "2"));
        EXPECT_EQ(result.error, "Unable to complete network request to host \"catalogue-one\".\n"
                                "-Failed to establish a connection.\n-Connection refused");
        proxy.listen();
    }
    {
        SCOPED_TRACE("two addresses; one refuses, the other takes the kiosk's try and then no "
                     "connection (its accept queue full)");
        DeafPort full("127.0.0.1", 0, 1);
        const ScanResult result = scan(iniFor("catalogue-two", full.port(), "2"));
        EXPECT_TRUE(
            result.error.starts_with("Unable to complete network request to host \"127.0.0.1\".\n"
                                     "-Failed to establish a connection."))
            << result.error;
        EXPECT_TRUE(result.error.ends_with("\n-The server did not accept the connection within 2 s"
                                           "\n-Host \"catalogue-two\" was reached at 127.0.0.1"))
            << result.error;
        EXPECT_LT(result.seconds, 2 + 5);
    }
}

TEST(PrivateNames, RunsTheNameFaultsWithTheirOwnHostsFile) {
    if (std::getenv(privateNamesVariable) != nullptr)
        GTEST_SKIP() << "already in the private namespace";
    if (std::system("unshare --mount --propagation private "
                    "mount --bind /etc/hosts /etc/hosts 2>/dev/null") != 0)
        GTEST_SKIP() << "unshare cannot make a mount namespace here (it needs root, and a "
                        "container may forbid it): the tests of names are not run";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("catalogue-private-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "hosts") << privateHosts;
    std::ofstream(folder / "resolv.conf")
        << "nameserver " << nameServerAddress << "\noptions timeout:3 attempts:2\n";
    std::ofstream(folder / "nsswitch.conf") << "hosts: files dns\n";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command =
        std::string(privateNamesVariable) +
        "=1 unshare --mount --propagation private sh -c "
        "'for f in hosts resolv.conf nsswitch.conf; do mount --bind \"$0/$f\" /etc/$f || exit 1; "
        "done; exec \"$@\"' '" +
        folder.string() + "' '" + self + "' --gtest_filter='NameFaults.*' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(folder);
    std::cout << out;
    EXPECT_EQ(status, 0);
}
#endif
