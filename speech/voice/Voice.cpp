#include "Voice.h"

#include "SpeechLog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

Q_LOGGING_CATEGORY(kioskSpeech, "kiosk.speech")

namespace speech {
namespace {

// How long the kiosk's exit waits for an utterance to stop: a synthesizer
// returns within tens of milliseconds once overtaken; one blocked in a sound
// device that takes nothing is left behind.
constexpr std::chrono::milliseconds stopBound{2000};

} // namespace

// Owned by the voice and its thread together, so that a thread left behind
// at the exit touches nothing that is gone.
struct Voice::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::optional<std::string> pending; // guarded by mutex
    bool speaking = false;              // guarded by mutex
    bool stopping = false;              // guarded by mutex
    bool finished = false;              // guarded by mutex
    std::atomic<std::uint64_t> latest{0};
    std::unique_ptr<Synthesizer> synthesizer; // used on the thread only

    void run() {
        // Started, spoken and ended on this thread: an engine's state is its thread's.
        const bool started = synthesizer->start();
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending.has_value() || stopping; });
            if (stopping)
                break;
            const std::string text = std::move(*pending);
            pending.reset();
            const std::uint64_t mine = latest.load();
            speaking = true;
            lock.unlock();
            if (started)
                synthesizer->speak(text, Overtaken(latest, mine));
            lock.lock();
            speaking = false;
        }
        lock.unlock();
        synthesizer.reset();
        lock.lock();
        finished = true;
        ended.notify_all();
    }
};

Voice::Voice(std::unique_ptr<Synthesizer> synthesizer) : shared_(std::make_shared<Shared>()) {
    shared_->synthesizer = std::move(synthesizer);
    std::thread([shared = shared_] { shared->run(); }).detach();
}

Voice::~Voice() {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->pending.reset();
    shared_->latest.fetch_add(1, std::memory_order_acq_rel);
    shared_->wake.notify_all();
    if (!shared_->ended.wait_for(lock, stopBound, [this] { return shared_->finished; }))
        qCWarning(kioskSpeech, "the synthesizer did not stop within %lld ms: left behind",
                  static_cast<long long>(stopBound.count()));
}

void Voice::say(std::string text) {
    std::lock_guard lock(shared_->mutex);
    shared_->pending = std::move(text);
    shared_->latest.fetch_add(1, std::memory_order_acq_rel);
    shared_->wake.notify_all();
}

void Voice::silence() {
    std::lock_guard lock(shared_->mutex);
    shared_->pending.reset();
    shared_->latest.fetch_add(1, std::memory_order_acq_rel);
}

bool Voice::quiet() const {
    std::lock_guard lock(shared_->mutex);
    return !shared_->pending && !shared_->speaking;
}

} // namespace speech
