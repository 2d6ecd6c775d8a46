#pragma once
// ALSA pointed at a stand-in for a sound card, for the tests that hear the
// voice: a test-only configuration whose default device pipes each opened
// stream to paced-sink, which takes the samples at a card's pace (here four
// times a card's speed) and keeps each stream in a file of its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

// espeak-ng's samples: 16 bits, one channel.
inline constexpr int speechSampleRate = 22050;
inline constexpr int sinkSpeed = 4;

struct Audio {
    double seconds = 0;
    double voicedShare = 0; // of its 20 ms stretches, those with speech in them
    double rms = 0;
};

inline Audio measureAudio(const std::filesystem::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<short> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    Audio audio;
    audio.seconds = static_cast<double>(samples.size()) / speechSampleRate;
    constexpr std::size_t stretch = speechSampleRate / 50;
    std::size_t stretches = 0, voiced = 0;
    double squares = 0;
    for (std::size_t at = 0; at + stretch <= samples.size(); at += stretch) {
        int peak = 0;
        for (std::size_t i = at; i < at + stretch; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            squares += static_cast<double>(samples[i]) * samples[i];
        }
        ++stretches;
        voiced += peak > 1000 ? 1 : 0;
    }
    audio.voicedShare = stretches == 0 ? 0 : static_cast<double>(voiced) / stretches;
    audio.rms = samples.empty() ? 0 : std::sqrt(squares / static_cast<double>(samples.size()));
    return audio;
}

class SpeechSink {
public:
    // Sets ALSA_CONFIG_PATH for the voices started from now on.
    SpeechSink(const std::filesystem::path& folder, const std::string& sinkProgram)
        : folder_(folder) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "streams");
        useDevice("type file\n  slave.pcm { type null }\n  file \"| exec " + sinkProgram + " " +
                  (folder_ / "streams").string() + " " +
                  std::to_string(2 * speechSampleRate * sinkSpeed) + "\"\n  format \"raw\"");
    }
    ~SpeechSink() {
        ::unsetenv("ALSA_CONFIG_PATH");
        std::filesystem::remove_all(folder_);
    }
    SpeechSink(const SpeechSink&) = delete;
    SpeechSink& operator=(const SpeechSink&) = delete;

    // ALSA's whole configuration: a default device and nothing else.
    void useDevice(const std::string& definition) const {
        const std::filesystem::path conf = folder_ / "asound.conf";
        std::ofstream(conf) << "pcm.!default {\n  " << definition << "\n}\n";
        ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }
    const std::filesystem::path& folder() const { return folder_; }

    std::filesystem::path stream(int n) const {
        return folder_ / "streams" / (std::to_string(n) + ".raw");
    }
    bool ended(int n) const {
        return std::filesystem::exists(folder_ / "streams" / (std::to_string(n) + ".done"));
    }
    int streams() const {
        int n = 0;
        while (std::filesystem::exists(stream(n + 1)))
            ++n;
        return n;
    }
    std::uintmax_t bytes(int n) const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(stream(n), error);
        return error ? 0 : size;
    }
    Audio audio(int n) const { return measureAudio(stream(n)); }

private:
    std::filesystem::path folder_;
};

} // namespace testing_support
