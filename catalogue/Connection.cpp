#include "Connection.h"

#include "DatabaseName.h"
#include "catalogue/client/ClientLibrary.h"
#include "catalogue/client/DatabaseError.h"
#include "catalogue/client/OperationWatch.h"
#include "catalogue/client/ParameterBlock.h"
#include "catalogue/connect/BoundedConnect.h"
#include "settings/ConnectionSettings.h"
#include "settings/IntegerText.h"

#include <iberror.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace catalogue {
namespace {

// The dbConnection.ini key behind each parameter line, to name in a refusal.
std::string_view settingsKey(std::string_view parameter) {
    namespace keys = settings::connection;
    static constexpr std::pair<std::string_view, std::string_view> keyOf[] = {
        {"Database", keys::database.name},
        {"User_Name", keys::userId.name},
        {"Password", keys::password.name},
        {"Server", keys::dataSource.name},
        {"Port", keys::port.name},
        {"Protocol", keys::protocol.name},
        {"LoginTimeOut", keys::connectionTimeout.name},
    };
    for (const auto& [name, key] : keyOf)
        if (name == parameter)
            return key;
    return parameter;
}

[[noreturn]] void refuse(std::string_view parameter, const std::string& reason) {
    throw DatabaseError("Connection setting \"" + std::string(settingsKey(parameter)) + "\" " +
                            reason,
                        isc_bad_dpb_content);
}

// Version 1 parameter blocks give a text one byte of length.
constexpr std::size_t maxDpbText = 255;
// The client takes the database name's length as a signed 16-bit number.
constexpr std::size_t maxDatabaseName = 32767;

void addDpbText(std::string& dpb, char item, const std::string& value, std::string_view parameter) {
    if (value.size() > maxDpbText)
        refuse(parameter,
               "is too long: the client takes at most " + std::to_string(maxDpbText) + " bytes");
    dpb.push_back(item);
    dpb.push_back(static_cast<char>(value.size()));
    dpb += value;
}

// The client's messages quote the host and the database as given. A lost
// line break in dbConnection.ini can put the password line into either, so
// what a message quotes of a value stops where settings::shownValue stops.
DatabaseError withValuesShown(const DatabaseError& failure, const ConnectionParams& params) {
    std::string message = failure.what();
    for (const std::string& line : params.lines()) {
        const auto equals = line.find('=');
        if (equals == std::string::npos ||
            equalsIgnoringCase(std::string_view(line).substr(0, equals), "Password"))
            continue;
        const std::string value = line.substr(equals + 1);
        const std::string shown = settings::shownValue(value);
        if (shown == value)
            continue;
        const std::string hidden = value.substr(shown.size() - settings::maskedValue.size());
        if (hidden.size() == std::string_view("password").size())
            continue; // nothing after the word, and messages have the word of their own
        for (std::size_t at = 0; (at = message.find(hidden, at)) != std::string::npos;
             at += settings::maskedValue.size())
            message.replace(at, hidden.size(), settings::maskedValue);
    }
    return message == failure.what() ? failure : DatabaseError(failure, message);
}

} // namespace

std::string ConnectionParams::value(std::string_view name) const {
    for (const std::string& line : lines_) {
        const auto equals = line.find('=');
        if (equals != std::string::npos &&
            equalsIgnoringCase(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return {};
}

std::string Connection::databaseName() const {
    return catalogue::databaseName(params_.value("Protocol"), params_.value("Server"),
                                   params_.value("Port"), params_.value("Database"));
}

void Connection::checkParameters() const {
    for (const std::string& line : params_.lines()) {
        const auto equals = line.find('=');
        if (equals != std::string::npos && line.find('\0', equals) != std::string::npos)
            refuse(std::string_view(line).substr(0, equals),
                   "holds a NUL character, which would cut it short");
    }
    const std::string protocol = params_.value("Protocol");
    const std::string server = params_.value("Server");
    const std::string port = params_.value("Port");
    // Text that is not a number counts as port 0, and the client reports it;
    // a number the port field cannot hold would reach another port.
    if (usesTcp(protocol, server) || parseProtocol(protocol) == Protocol::NetBEUI)
        if (const auto number = settings::parseInteger(port);
            number && (*number < 1 || *number > 65535))
            refuse("Port", "is " + std::to_string(*number) + ", outside 1 to 65535");
    if (databaseName().size() > maxDatabaseName)
        refuse(params_.value("Database").size() >= server.size() ? "Database" : "Server",
               "is too long: the client takes a database name of at most " +
                   std::to_string(maxDatabaseName) + " bytes");
}

std::string Connection::dpb() const {
    std::string dpb(1, isc_dpb_version1);
    addDpbText(dpb, isc_dpb_user_name, params_.value("User_Name"), "User_Name");
    addDpbText(dpb, isc_dpb_password, params_.value("Password"), "Password");
    std::string characterSet = params_.value("CharacterSet");
    std::ranges::transform(characterSet, characterSet.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!characterSet.empty())
        addDpbText(dpb, isc_dpb_lc_ctype, characterSet, "CharacterSet");
    addDpbNumber(dpb, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    return dpb;
}

void Connection::open() {
    close();
    if (!equalsIgnoringCase(driverName_, "FB"))
        throw DatabaseError("Driver \"" + driverName_ + "\" is not supported", 0);
    checkParameters();
    const std::string server = params_.value("Server");
    try {
        if (usesTcp(params_.value("Protocol"), server))
            attachment_ =
                attachWithin({server, portNumber(params_.value("Port")), params_.value("Database")},
                             dpb(), connectBound(params_.value("LoginTimeOut")));
        else
            attachment_ = AttachmentHandle::attach(databaseName(), dpb());
    } catch (const DatabaseError& failure) {
        throw withValuesShown(failure, params_);
    }
    lastAnswer_ = std::chrono::steady_clock::now();
}

void Connection::close() noexcept {
    if (!attachment_)
        return;
    // A detach waits for the server's answer; when none comes, the link is
    // closed on our side and the handle dropped all the same.
    OperationWatch watch(attachment_, std::chrono::milliseconds::zero(), detachBound);
    prepared_.reset();
    attachment_.release();
}

void Connection::reconnect() {
    close();
    open();
}

std::chrono::steady_clock::duration Connection::idleFor() const {
    return std::chrono::steady_clock::now() - lastAnswer_;
}

bool Connection::answersWithin(std::chrono::milliseconds bound) noexcept {
    if (!attachment_)
        return false;
    ISC_STATUS_ARRAY status{};
    {
        // No polite cancel: a silent link is cut at the bound.
        OperationWatch watch(attachment_, std::chrono::milliseconds::zero(), bound);
        const char request[] = {isc_info_attachment_id, isc_info_end};
        char answer[32] = {};
        client().isc_database_info(status, attachment_.get(), sizeof request, request,
                                   sizeof answer, answer);
    }
    if (status[0] == 1 && status[1] != 0)
        return false;
    lastAnswer_ = std::chrono::steady_clock::now();
    return true;
}

template <typename Work>
ResultSet Connection::withReconnect(TransactionHandle::Mode mode, Work work) {
    if (!connected())
        throw DatabaseError("Connection is not open", isc_bad_db_handle);
    try {
        return work();
    } catch (const DatabaseError& error) {
        // A statement that changes data may have been committed before the
        // link went: only reads are repeated.
        if (!options_.autoReconnect || !error.isLinkLost() ||
            mode != TransactionHandle::Mode::ReadOnly)
            throw;
    }
    try {
        reconnect();
    } catch (const DatabaseError& error) {
        throw ConnectionFailure(error);
    }
    return work();
}

ResultSet Connection::run(const std::string& sql, std::chrono::milliseconds timeout,
                          TransactionHandle::Mode mode) {
    return withReconnect(mode, [&] { return runStatement(attachment_, sql, timeout, mode); });
}

ResultSet Connection::runPrepared(const std::string& sql, std::string_view parameter,
                                  std::chrono::milliseconds timeout) {
    ResultSet result = withReconnect(TransactionHandle::Mode::ReadOnly, [&] {
        if (!prepared_ || prepared_->sql() != sql) {
            prepared_.reset();
            prepared_ = std::make_unique<PreparedStatement>(attachment_, sql, timeout);
        }
        return prepared_->run(attachment_, parameter, timeout);
    });
    lastAnswer_ = std::chrono::steady_clock::now();
    return result;
}

void Connection::execute(const std::string& sql) {
    run(sql, options_.commandTimeout, TransactionHandle::Mode::ReadWrite);
}

std::string Connection::plan(const std::string& sql) {
    if (!connected())
        throw DatabaseError("Connection is not open", isc_bad_db_handle);
    return statementPlan(attachment_, sql, options_.commandTimeout);
}

void Connection::createDatabase() {
    close();
    checkParameters();
    std::string parameters = dpb();
    addDpbText(parameters, isc_dpb_set_db_charset, "UTF8", "CharacterSet");
    attachment_ = AttachmentHandle::create(databaseName(), parameters);
}

void Connection::dropDatabase() {
    prepared_.reset();
    attachment_.drop();
}

} // namespace catalogue
