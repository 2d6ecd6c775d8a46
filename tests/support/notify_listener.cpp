// Stands in for the service manager's notify socket: binds a datagram
// socket at PATH and prints every message it receives, one a line, after
// the milliseconds since it started (the lines of one message joined by
// ';'). Runs until killed.
// Usage: notify-listener PATH
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: notify-listener PATH\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "notify-listener: path too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("notify-listener");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            continue;
        std::string message(buffer, static_cast<std::size_t>(n));
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        for (char& c : message)
            if (c == '\n')
                c = ';';
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::printf("%lld %s\n", static_cast<long long>(ms), message.c_str());
        std::fflush(stdout);
    }
}
