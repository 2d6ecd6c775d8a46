#pragma once
// The catalogue connection: fixed options, a driver name and an ordered list
// of "name=value" parameter lines, from which open() attaches.
#include "catalogue/client/ClientHandles.h"
#include "catalogue/client/Statement.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

class ConnectionParams {
public:
    void clear() { lines_.clear(); }
    void add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const { return lines_; }
    bool operator==(const ConnectionParams&) const = default;
    // The text after the first "=" of the first line whose name matches
    // (without regard to letter case); empty when there is none.
    std::string value(std::string_view name) const;

private:
    std::vector<std::string> lines_;
};

class Connection {
public:
    // Fixed: nothing in the program changes them. The connection never
    // prompts for a login, attaches only at open(), and a statement fetches
    // every row (Statement.h): none of that is an option.
    struct Options {
        bool autoReconnect = true; // a statement that lost its link is retried once
        std::chrono::milliseconds commandTimeout{10000};
    };
    // A detach answers in milliseconds; a server silent for this long is
    // taken as gone, and the scan goes on without its answer.
    static constexpr std::chrono::milliseconds detachBound{3000};
    // A kept link can die without a word at any idle age (a firewall or NAT
    // that forgot it, a server host without power), and a statement on it
    // then waits out the command time-out. So a scan on a link idle longer
    // than a moment first asks it one question (one round trip); a link that
    // does not answer within idleCheckBound is cut and replaced. Scans closer
    // together than idleCheckAfter skip it: the link has just answered.
    static constexpr std::chrono::milliseconds idleCheckAfter{1000};
    // A server answers this question from its port thread in milliseconds
    // even when busy; a wrong guess costs one reconnect, not a box.
    static constexpr std::chrono::milliseconds idleCheckBound{1000};

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    const Options& options() const { return options_; }

    const std::string& driverName() const { return driverName_; }
    void setDriverName(std::string name) { driverName_ = std::move(name); }
    ConnectionParams& params() { return params_; }
    const ConnectionParams& params() const { return params_; }

    // The database name the parameters give (see databaseName()).
    std::string databaseName() const;

    // Attaches with User_Name, Password, CharacterSet and SQL dialect 3,
    // within LoginTimeOut seconds when that is a positive whole number, else
    // within 15 s (see BoundedConnect.h). A value the client would cut, a
    // port it cannot hold or a NUL inside a value is refused, naming the
    // settings key. Throws DatabaseError; afterwards the connection is closed.
    void open();
    // Detaches, within detachBound; does nothing when closed. Never throws: a
    // link that is already gone has nothing left to close.
    void close() noexcept;
    bool connected() const { return static_cast<bool>(attachment_); }

    // Drops the current attachment and attaches afresh with the same parameters.
    void reconnect();
    // How long since the attachment last answered.
    std::chrono::steady_clock::duration idleFor() const;
    // Whether the server answers a question about the attachment within
    // `bound`; a link that does not is cut. Never throws.
    bool answersWithin(std::chrono::milliseconds bound) noexcept;

    // Runs a statement under the connection's time-out, with the automatic
    // reconnection rule (a replacement that cannot be attached throws
    // ConnectionFailure); for statements that change data, in a read-write
    // transaction that is committed.
    ResultSet run(const std::string& sql, std::chrono::milliseconds timeout,
                  TransactionHandle::Mode mode = TransactionHandle::Mode::ReadOnly);
    void execute(const std::string& sql);
    // Runs a read-only statement with one text parameter ("?"). The statement
    // is prepared at its first run and kept, prepared, until the connection
    // closes or another statement is asked for; the reconnection rule is
    // run's. ConnectionParams compare by their lines.
    ResultSet runPrepared(const std::string& sql, std::string_view parameter,
                          std::chrono::milliseconds timeout);
    // The server's plan for a statement, prepared and not run, under the
    // command time-out.
    std::string plan(const std::string& sql);

    // The attachment, for the catalogue layer's own code that works on
    // handles (the local copy); empty while closed.
    AttachmentHandle& attachment() { return attachment_; }

    // Creates a database with the connection's parameters and leaves it attached.
    void createDatabase();
    // Drops the attached database.
    void dropDatabase();

private:
    void checkParameters() const;
    template <typename Work> ResultSet withReconnect(TransactionHandle::Mode mode, Work work);
    std::string dpb() const;

    Options options_;
    std::string driverName_;
    ConnectionParams params_;
    AttachmentHandle attachment_;
    std::unique_ptr<PreparedStatement> prepared_; // dropped before the detach
    std::chrono::steady_clock::time_point lastAnswer_;
};

} // namespace catalogue
