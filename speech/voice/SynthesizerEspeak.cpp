// espeak-ng synthesizes in this process and the samples go straight to ALSA:
// the kiosk's service has no desktop session, so no speech-dispatcher or
// sound server runs for its user, and espeak-ng's own player (through a sound
// server when one is installed) was seen to write nothing there.
// Both libraries are loaded when the first voice starts: with speak=0 the
// kiosk loads neither, and a machine without them starts silent.
#include "SpeechLog.h"
#include "Voice.h"

#include <alsa/asoundlib.h>
#include <espeak-ng/speak_lib.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace speech {
namespace {

#define KIOSK_ESPEAK_FUNCTIONS(X)                                                                  \
    X(espeak_Initialize)                                                                           \
    X(espeak_Info)                                                                                 \
    X(espeak_SetSynthCallback)                                                                     \
    X(espeak_SetVoiceByName)                                                                       \
    X(espeak_GetCurrentVoice)                                                                      \
    X(espeak_SetParameter)                                                                         \
    X(espeak_Synth)                                                                                \
    X(espeak_Terminate)
#define KIOSK_ALSA_FUNCTIONS(X)                                                                    \
    X(snd_pcm_open)                                                                                \
    X(snd_pcm_set_params)                                                                          \
    X(snd_pcm_writei)                                                                              \
    X(snd_pcm_recover)                                                                             \
    X(snd_pcm_wait)                                                                                \
    X(snd_pcm_drain)                                                                               \
    X(snd_pcm_drop)                                                                                \
    X(snd_pcm_state)                                                                               \
    X(snd_pcm_close)                                                                               \
    X(snd_strerror)                                                                                \
    X(snd_lib_error_set_handler)                                                                   \
    X(snd_config_update_free_global)

struct Libraries {
#define KIOSK_FIELD(name) decltype(&::name) name = nullptr;
    KIOSK_ESPEAK_FUNCTIONS(KIOSK_FIELD)
    KIOSK_ALSA_FUNCTIONS(KIOSK_FIELD)
#undef KIOSK_FIELD
};

constexpr const char* espeakLibrary = "libespeak-ng.so.1"; // Debian's libespeak-ng1
constexpr const char* alsaLibrary = "libasound.so.2";      // Debian's libasound2

// The two libraries' functions, loaded once and kept for the process; empty
// with `why` set when either is missing.
const Libraries* loadLibraries(std::string& why) {
    static std::mutex mutex;
    static Libraries table;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded)
        return &table;
    void* espeak = ::dlopen(espeakLibrary, RTLD_NOW | RTLD_LOCAL);
    void* alsa = ::dlopen(alsaLibrary, RTLD_NOW | RTLD_LOCAL);
    if (espeak == nullptr || alsa == nullptr) {
        why = std::string("cannot load ") + (espeak == nullptr ? espeakLibrary : alsaLibrary) +
              ": " + ::dlerror();
        return nullptr;
    }
    Libraries found;
    const char* missing = nullptr;
#define KIOSK_LOAD(library, name)                                                                  \
    found.name = reinterpret_cast<decltype(found.name)>(::dlsym(library, #name));                  \
    if (found.name == nullptr && missing == nullptr)                                               \
        missing = #name;
#define KIOSK_LOAD_ESPEAK(name) KIOSK_LOAD(espeak, name)
#define KIOSK_LOAD_ALSA(name) KIOSK_LOAD(alsa, name)
    KIOSK_ESPEAK_FUNCTIONS(KIOSK_LOAD_ESPEAK)
    KIOSK_ALSA_FUNCTIONS(KIOSK_LOAD_ALSA)
#undef KIOSK_LOAD_ALSA
#undef KIOSK_LOAD_ESPEAK
#undef KIOSK_LOAD
    if (missing != nullptr) {
        why = std::string("the speech libraries lack ") + missing;
        return nullptr;
    }
    table = found;
    loaded = true;
    return &table;
}

// espeak-ng hands over this much audio at a time.
constexpr int synthBufferMs = 50;

// espeak-ng keeps one engine per process, and 1.51 cannot start it again
// once ended (the next synthesis was silent and never returned): it starts
// with the first voice and ends with the process. One voice's thread has it
// at a time.
std::mutex& engineInUse() {
    static std::mutex mutex;
    return mutex;
}
const Libraries* engineLibraries = nullptr; // guarded by engineInUse(), once started
int engineRate = 0;                         // the same

// ALSA prints each failure to standard error itself; the voice logs its own, once.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// At the exit, unless a voice left behind still has it: what the engine and
// ALSA's parsed configuration hold, freed for the leak check's sake.
void endEngine() {
    std::unique_lock lock(engineInUse(), std::try_to_lock);
    if (!lock.owns_lock() || engineLibraries == nullptr)
        return;
    engineLibraries->espeak_Terminate();
    engineLibraries->snd_config_update_free_global();
}

// The engine's sample rate, starting it the first time; 0 when it cannot
// start. The caller holds engineInUse().
int startEngine(const Libraries& lib) {
    static bool tried = false;
    if (!tried) {
        tried = true;
        engineRate = lib.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, synthBufferMs, nullptr,
                                           espeakINITIALIZE_DONT_EXIT);
        lib.snd_lib_error_set_handler(quietAlsa);
        if (engineRate > 0) {
            engineLibraries = &lib;
            std::atexit(endEngine);
        }
    }
    return engineRate > 0 ? engineRate : 0;
}

// The machine's default device; where that leads to a sound server that does
// not run for the kiosk's user, the card's own ALSA device beneath it.
constexpr const char* deviceNames[] = {"default", "sysdefault"};
// What ALSA buffers ahead: a cut is silent within this.
constexpr unsigned bufferMicroseconds = 100000;
// A device that takes no sample for this long is stuck (a lost USB card, a
// hung sound server): the utterance is given up.
constexpr std::chrono::milliseconds stallBound{2000};
// How often a wait for the device looks whether the utterance was overtaken.
constexpr int pollMs = 20;

class EspeakSynthesizer : public Synthesizer {
public:
    explicit EspeakSynthesizer(VoiceSettings settings) : settings_(std::move(settings)) {}
    ~EspeakSynthesizer() override {
        if (engine_.owns_lock())
            lib_->snd_config_update_free_global(); // ALSA's configuration, read anew by the next
    }

    bool start() override {
        std::string why;
        lib_ = loadLibraries(why);
        if (lib_ == nullptr) {
            qCWarning(kioskSpeech).noquote() << "no speech:" << QString::fromStdString(why)
                                             << "(packages libespeak-ng1, libasound2); silent";
            return false;
        }
        engine_ = std::unique_lock(engineInUse());
        rate_ = startEngine(*lib_);
        if (rate_ == 0) {
            qCWarning(kioskSpeech, "no speech: espeak-ng found no voice data (package "
                                   "espeak-ng-data); silent");
            engine_.unlock();
            return false;
        }
        if (lib_->espeak_SetVoiceByName(settings_.voice.c_str()) != EE_OK) {
            qCWarning(kioskSpeech).noquote()
                << "no speech: espeak-ng has no voice" << QString::fromStdString(settings_.voice)
                << "(speech_voice; espeak-ng --voices lists them); silent";
            engine_.unlock();
            return false;
        }
        const espeak_VOICE* voice = lib_->espeak_GetCurrentVoice();
        const std::string language =
            voice != nullptr && voice->languages != nullptr && voice->languages[0] != '\0'
                ? voice->languages + 1 // after its priority
                : "";
        if (!language.empty() && language.rfind("ru", 0) != 0)
            qCWarning(kioskSpeech).noquote()
                << "voice" << QString::fromStdString(settings_.voice) << "speaks"
                << QString::fromStdString(language) << "but the kiosk's texts are Russian";
        lib_->espeak_SetParameter(espeakVOLUME, settings_.volume, 0);
        lib_->espeak_SetSynthCallback(&EspeakSynthesizer::samples);
        qCInfo(kioskSpeech).noquote()
            << "speaking with espeak-ng" << QString::fromUtf8(lib_->espeak_Info(nullptr)) << "voice"
            << QString::fromStdString(settings_.voice) << "at volume" << settings_.volume
            << "through ALSA";
        return true;
    }

    void speak(const std::string& text, const Overtaken& overtaken) override {
        if (!openDevice())
            return;
        Utterance utterance{*this, overtaken};
        current = &utterance;
        lib_->espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                           nullptr, nullptr);
        current = nullptr;
        if (!utterance.failed && !overtaken())
            drain(overtaken);
        // A device that broke off shows it again at the next open.
        lib_->snd_pcm_drop(pcm_);
        lib_->snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

private:
    struct Utterance {
        EspeakSynthesizer& synthesizer;
        const Overtaken& overtaken;
        bool failed = false;
    };
    // espeak-ng calls back on the thread that called espeak_Synth.
    static thread_local Utterance* current;

    static int samples(short* wave, int count, espeak_EVENT*) {
        Utterance* utterance = current;
        if (utterance == nullptr)
            return 1;
        return utterance->synthesizer.play(*utterance, wave, count) ? 0 : 1;
    }

    QString alsaError(int code) const { return QString::fromUtf8(lib_->snd_strerror(code)); }

    bool openDevice() {
        QStringList failures;
        for (const char* name : deviceNames) {
            snd_pcm_t* pcm = nullptr;
            // Not blocking: a card another program holds answers at once.
            int code = lib_->snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
            if (code >= 0) {
                code = lib_->snd_pcm_set_params(
                    pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                    static_cast<unsigned>(rate_), 1, bufferMicroseconds);
                if (code >= 0) {
                    if (deviceFailed_)
                        qCInfo(kioskSpeech, "sound device %s opened", name);
                    deviceFailed_ = false;
                    pcm_ = pcm;
                    return true;
                }
                lib_->snd_pcm_close(pcm);
            }
            failures << QStringLiteral("%1: %2").arg(QLatin1String(name), alsaError(code));
        }
        if (!deviceFailed_)
            qCWarning(kioskSpeech).noquote() << "no sound device (" +
                                                    failures.join(QStringLiteral("; ")) +
                                                    "); silent until one opens";
        deviceFailed_ = true;
        return false;
    }

    // Hands the samples to the device as it takes them; false to stop the synthesis.
    bool play(Utterance& utterance, const short* wave, int count) {
        auto lastTaken = std::chrono::steady_clock::now();
        while (count > 0) {
            if (utterance.overtaken())
                return false;
            snd_pcm_sframes_t taken =
                lib_->snd_pcm_writei(pcm_, wave, static_cast<snd_pcm_uframes_t>(count));
            if (taken == -EAGAIN) {
                if (std::chrono::steady_clock::now() - lastTaken > stallBound)
                    return fail(utterance, "the sound device takes no samples");
                lib_->snd_pcm_wait(pcm_, pollMs);
                continue;
            }
            if (taken < 0) {
                const int code = static_cast<int>(taken);
                if (lib_->snd_pcm_recover(pcm_, code, 1) < 0)
                    return fail(utterance, alsaError(code));
                continue;
            }
            wave += taken;
            count -= static_cast<int>(taken);
            lastTaken = std::chrono::steady_clock::now();
        }
        return true;
    }

    bool fail(Utterance& utterance, const QString& why) {
        utterance.failed = true;
        if (!deviceFailed_)
            qCWarning(kioskSpeech).noquote() << "sound device failed:" << why;
        deviceFailed_ = true;
        return false;
    }

    // Lets what the device holds play out, unless overtaken.
    void drain(const Overtaken& overtaken) {
        if (lib_->snd_pcm_drain(pcm_) != -EAGAIN)
            return;
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::microseconds(bufferMicroseconds) + stallBound;
        while (lib_->snd_pcm_state(pcm_) == SND_PCM_STATE_DRAINING && !overtaken() &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs / 2));
    }

    VoiceSettings settings_;
    const Libraries* lib_ = nullptr;
    std::unique_lock<std::mutex> engine_;
    int rate_ = 0;
    snd_pcm_t* pcm_ = nullptr;
    bool deviceFailed_ = false; // logged, until a device opens again
};

thread_local EspeakSynthesizer::Utterance* EspeakSynthesizer::current = nullptr;

} // namespace

std::unique_ptr<Synthesizer> systemSynthesizer(const VoiceSettings& settings) {
    return std::make_unique<EspeakSynthesizer>(settings);
}

} // namespace speech
