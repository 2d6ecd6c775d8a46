#pragma once
// The kiosk's voice: one utterance at a time, spoken on a thread of its own
// so that the window's thread never waits for a synthesizer or a sound card.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace speech {

// Asked by the utterance being spoken: has a later say() or silence() taken its place?
class Overtaken {
public:
    Overtaken(const std::atomic<std::uint64_t>& latest, std::uint64_t mine)
        : latest_(latest), mine_(mine) {}
    bool operator()() const noexcept { return latest_.load(std::memory_order_acquire) != mine_; }

private:
    const std::atomic<std::uint64_t>& latest_;
    std::uint64_t mine_;
};

// What turns text into sound, called on the voice's thread only. speak() may
// take as long as its audio plays, and returns within tens of milliseconds
// once `overtaken()` is true, its audio cut.
class Synthesizer {
public:
    virtual ~Synthesizer() = default;
    // Before the first utterance: false when nothing can ever be said (no
    // engine, no such voice), after logging why; the voice is then silent.
    virtual bool start() = 0;
    // `text` is plain UTF-8 text, never markup. A failure is logged (once
    // until the next success), never raised.
    virtual void speak(const std::string& text, const Overtaken& overtaken) = 0;
};

struct VoiceSettings {
    std::string voice =
        "ru";         // espeak-ng's voice name; on Windows a language or a SAPI voice's name
    int volume = 100; // 0 to 100, the synthesizer's own level
};

// The machine's synthesizer: espeak-ng, played through ALSA, on Linux; SAPI on Windows.
std::unique_ptr<Synthesizer> systemSynthesizer(const VoiceSettings& settings);

class Voice {
public:
    explicit Voice(std::unique_ptr<Synthesizer> synthesizer);
    // Cuts what is being said. Waits for the thread within a bound: a sound
    // device that takes no samples must not hold up the kiosk's exit.
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Cuts what is being said and says `text` instead. Never waits for audio.
    void say(std::string text);
    // Cuts what is being said, and what was about to be.
    void silence();
    // Nothing is being said and nothing waits to be.
    bool quiet() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace speech
