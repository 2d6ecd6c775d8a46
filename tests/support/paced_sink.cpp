// A stand-in for a sound card in the speech tests: ALSA's file plugin pipes
// each opened stream to a process of this program, which takes the samples
// no faster than BYTES_PER_SECOND, as a card plays them, and keeps the
// stream in FOLDER/N.raw (N counting from 1), with FOLDER/N.done once the
// stream has ended.
//   paced-sink FOLDER BYTES_PER_SECOND
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string folder = argv[1];
    const double rate = std::atof(argv[2]);
    // A small pipe: what the writer has handed over is nearly all played.
    fcntl(0, F_SETPIPE_SZ, 4096);
    int out = -1;
    std::string name;
    for (int n = 1; out < 0 && n < 1000; ++n) {
        name = folder + "/" + std::to_string(n);
        out = open((name + ".raw").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    }
    if (out < 0)
        return 1;
    const auto started = std::chrono::steady_clock::now();
    double total = 0;
    char buffer[512];
    for (ssize_t got; (got = read(0, buffer, sizeof buffer)) > 0;) {
        if (write(out, buffer, static_cast<std::size_t>(got)) != got)
            return 1;
        total += static_cast<double>(got);
        std::this_thread::sleep_until(started + std::chrono::duration<double>(total / rate));
    }
    close(out);
    close(open((name + ".done").c_str(), O_WRONLY | O_CREAT, 0644));
    return 0;
}
