#include "Connection.h"

#include "DatabaseError.h"
#include "DatabaseName.h"
#include "OperationWatchdog.h"
#include "settings/IntegerText.h"

#include <iberror.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace catalogue {
namespace {

void addDpbText(std::string& dpb, char item, const std::string& value, const char* name) {
    if (value.size() > 255)
        throw DatabaseError(std::string("Connection parameter ") + name + " is too long", 0);
    dpb.push_back(item);
    dpb.push_back(static_cast<char>(value.size()));
    dpb += value;
}

void addDpbNumber(std::string& dpb, char item, std::uint32_t value) {
    dpb.push_back(item);
    dpb.push_back(4);
    for (int i = 0; i < 4; ++i)
        dpb.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

[[noreturn]] void unreachable(const std::string& host, const std::string& detail) {
    throw DatabaseError("Unable to complete network request to host \"" + host + "\".\n-" + detail,
                        isc_network_error);
}

struct Socket {
    int fd;
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The client's own connect time-out starts only once TCP is up; a host that
// drops packets would otherwise freeze the kiosk for minutes.
void checkReachable(const std::string& host, int port, int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);

    // The name service gets the same deadline: a dead one would otherwise
    // hold the kiosk for its own time-outs. The resolver thread finishes on
    // its own; its result is then dropped.
    struct Resolution {
        std::mutex mutex;
        std::condition_variable resolved;
        bool done = false;
        int rc = 0;
        addrinfo* found = nullptr;
        ~Resolution() {
            if (found != nullptr)
                ::freeaddrinfo(found);
        }
    };
    const auto resolution = std::make_shared<Resolution>();
    std::thread([resolution, host, service = std::to_string(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard lock(resolution->mutex);
        resolution->rc = rc;
        resolution->found = found;
        resolution->done = true;
        resolution->resolved.notify_all();
    }).detach();
    {
        std::unique_lock lock(resolution->mutex);
        if (!resolution->resolved.wait_until(lock, deadline, [&] { return resolution->done; }))
            unreachable(host,
                        "Failed to locate host machine.\n-No answer from the name service within " +
                            std::to_string(seconds) + " s");
    }
    if (resolution->rc != 0)
        unreachable(host, std::string("Failed to locate host machine.\n-") +
                              ::gai_strerror(resolution->rc));

    std::string lastError = "No answer within " + std::to_string(seconds) + " s";
    for (const addrinfo* a = resolution->found; a != nullptr; a = a->ai_next) {
        Socket socket{
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol)};
        if (socket.fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        if (::connect(socket.fd, a->ai_addr, a->ai_addrlen) == 0)
            return;
        if (errno != EINPROGRESS) {
            lastError = std::strerror(errno);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{socket.fd, POLLOUT, 0};
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return;
            lastError = std::strerror(error);
        } else {
            lastError = "No answer within " + std::to_string(seconds) + " s";
        }
        if (Clock::now() >= deadline)
            break;
    }
    unreachable(host, "Failed to establish a connection.\n-" + lastError);
}

// A day is as long as anyone would wait; larger values are taken as that.
std::optional<int> positiveSeconds(const std::string& text) {
    const auto value = settings::parseInteger(text);
    if (value && *value > 0)
        return std::min(*value, 86400);
    return std::nullopt;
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

std::string Connection::dpb(bool withTimeout) const {
    std::string dpb(1, isc_dpb_version1);
    addDpbText(dpb, isc_dpb_user_name, params_.value("User_Name"), "User_Name");
    addDpbText(dpb, isc_dpb_password, params_.value("Password"), "Password");
    std::string characterSet = params_.value("CharacterSet");
    std::ranges::transform(characterSet, characterSet.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!characterSet.empty())
        addDpbText(dpb, isc_dpb_lc_ctype, characterSet, "CharacterSet");
    addDpbNumber(dpb, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    if (withTimeout) {
        if (const auto seconds = positiveSeconds(params_.value("LoginTimeOut")))
            addDpbNumber(dpb, isc_dpb_connect_timeout, static_cast<std::uint32_t>(*seconds));
    }
    return dpb;
}

void Connection::open() {
    close();
    if (!equalsIgnoringCase(driverName_, "FB"))
        throw DatabaseError("Driver \"" + driverName_ + "\" is not supported", 0);
    const std::string server = params_.value("Server");
    if (const auto seconds = positiveSeconds(params_.value("LoginTimeOut"));
        seconds && usesTcp(params_.value("Protocol"), server))
        checkReachable(server, portNumber(params_.value("Port")), *seconds);
    attachment_ = AttachmentHandle::attach(databaseName(), dpb(true));
}

void Connection::close() noexcept {
    attachment_.release();
}

void Connection::reconnect() {
    close();
    open();
}

ResultSet Connection::run(const std::string& sql, std::chrono::milliseconds timeout,
                          TransactionHandle::Mode mode) {
    if (!connected())
        throw DatabaseError("Connection is not open", isc_bad_db_handle);
    try {
        return runStatement(attachment_, sql, timeout, mode);
    } catch (const DatabaseError& error) {
        // A statement that changes data may have been committed before the
        // link went: only reads are repeated.
        if (!options_.autoReconnect || !error.isLinkLost() ||
            mode != TransactionHandle::Mode::ReadOnly)
            throw;
    }
    reconnect();
    return runStatement(attachment_, sql, timeout, mode);
}

void Connection::execute(const std::string& sql) {
    run(sql, options_.commandTimeout, TransactionHandle::Mode::ReadWrite);
}

void Connection::createDatabase() {
    close();
    std::string parameters = dpb(false);
    addDpbText(parameters, isc_dpb_set_db_charset, "UTF8", "CharacterSet");
    attachment_ = AttachmentHandle::create(databaseName(), parameters);
}

void Connection::dropDatabase() {
    attachment_.drop();
}

} // namespace catalogue
