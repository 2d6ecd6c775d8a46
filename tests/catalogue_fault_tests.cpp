// The catalogue layer when the network or the server fails: every fault
// gives the client's message within its bound, and the next scan works.
// The faults are made by a proxy in front of the real test server.
#include "catalogue/BarcodeLookup.h"
#include "catalogue/BoundedConnect.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/DatabaseError.h"
#include "support/FaultProxy.h"
#include "support/TestCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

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
    double seconds = 0;
};

} // namespace

// Each fault is made with a connection per scan (the default) and with
// keep_connection, where one attachment and a prepared statement serve
// scan after scan.
class CatalogueFaults : public ::testing::TestWithParam<bool> {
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

    bool keepOpen() const { return GetParam(); }
    LookupSettings lookupSettings() const { return {1, "сум", {" ", ","}, false, keepOpen()}; }

    void connect(const std::string& ini) {
        connectForScan(connection, settings::MemIniFile::fromBytes(ini), keepOpen(),
                       idleCheckAfter);
    }

    // One scan as the kiosk makes it: connect, look up, close (unless kept).
    ScanResult scan(const std::string& ini) {
        ScanResult result;
        const auto started = Clock::now();
        try {
            connect(ini);
            result.texts = lookupBarcode(query, connection, lookupSettings(), fixture::milk);
        } catch (const DatabaseError& error) {
            result.error = error.what();
        }
        if (!keepOpen())
            connection.close();
        result.seconds = secondsSince(started);
        return result;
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

TEST_P(CatalogueFaults, RefusedAtOnce) {
    proxy.refuse();
    const ScanResult result = scan(proxiedIni());
    EXPECT_NE(result.error.find("Unable to complete network request to host \"127.0.0.1\""),
              std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("Connection refused"), std::string::npos) << result.error;
    EXPECT_LT(result.seconds, 2.0);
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
    }
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, FrozenMidStatementIsCancelledAndTheLinkCut) {
    connect(proxiedIni());
    proxy.setMode(Mode::Frozen);
    query.setCommandTimeout(std::chrono::milliseconds(500));
    const auto started = Clock::now();
    try {
        lookupBarcode(query, connection, lookupSettings(), fixture::milk);
        FAIL() << "a frozen link answered";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Command execution time-out of 500 ms expired"),
                  std::string::npos)
            << error.what();
    }
    // The cancel cannot reach the server: after a grace the link is cut.
    EXPECT_LT(secondsSince(started), 5.0);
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
    const auto texts = lookupBarcode(query, connection, lookupSettings(), fixture::milk);
    dropper.join();
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->price, "22 328 сум");
    EXPECT_LT(secondsSince(started), 5.0);
    connection.close();
    expectNextScanWorks();
}

TEST_P(CatalogueFaults, SilentAtTheDetachIsLeftBehindAtTheDetachBound) {
    connect(proxiedIni());
    EXPECT_TRUE(lookupBarcode(query, connection, lookupSettings(), fixture::milk));
    proxy.setMode(Mode::Frozen);
    const auto closing = Clock::now();
    connection.close();
    const double seconds = secondsSince(closing);
    const double bound = std::chrono::duration<double>(Connection::detachBound).count();
    EXPECT_FALSE(connection.connected());
    EXPECT_GE(seconds, bound - 0.5);
    EXPECT_LT(seconds, bound + 3);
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
    EXPECT_TRUE(lookupBarcode(query, connection, lookupSettings(), fixture::milk));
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
    // The forgotten link was closed on our side; the new one serves the scan after.
    idleCheckAfter = Connection::idleCheckAfter;
    EXPECT_TRUE(scan(proxiedIni()).texts.has_value());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptLinkFaults, ::testing::Values(true), modeName);
