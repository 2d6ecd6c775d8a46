// Windows' own speech (SAPI 5): an ISpVoice on the voice's thread, in a
// multithreaded COM apartment of its own, speaking asynchronously; the next
// utterance purges the last.
#include "SpeechLog.h"
#include "Voice.h"

#include "platform/WindowsText.h"

#include <windows.h>

#include <sapi.h>
#include <sphelper.h>

#include <chrono>

namespace speech {
namespace {

// How often a wait for the voice looks whether the utterance was overtaken.
constexpr ULONG pollMs = 20;

// speech_voice as a language: the voice's required token attribute.
struct Language {
    const char* code;
    const wchar_t* attribute;
};
constexpr Language languages[] = {
    {"ru", L"Language=419"}, {"uz", L"Language=443"}, {"kk", L"Language=43F"},
    {"ky", L"Language=440"}, {"uk", L"Language=422"}, {"be", L"Language=423"},
    {"en", L"Language=409"},
};

QString hresultText(HRESULT result) {
    return QStringLiteral("0x%1").arg(static_cast<unsigned long>(result), 8, 16, QLatin1Char('0'));
}

class SapiSynthesizer : public Synthesizer {
public:
    explicit SapiSynthesizer(VoiceSettings settings) : settings_(std::move(settings)) {}
    ~SapiSynthesizer() override {
        if (voice_ != nullptr) {
            voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
            voice_->Release();
        }
        if (comStarted_)
            CoUninitialize();
    }

    bool start() override {
        comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        HRESULT result = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                          reinterpret_cast<void**>(&voice_));
        if (FAILED(result)) {
            voice_ = nullptr;
            qCWarning(kioskSpeech).noquote() << "no speech: Windows has no SAPI voice object (" +
                                                    hresultText(result) + "); silent";
            return false;
        }
        std::wstring wanted = L"Name=" + platform::wide(settings_.voice);
        for (const Language& language : languages)
            if (settings_.voice == language.code)
                wanted = language.attribute;
        IEnumSpObjectTokens* tokens = nullptr;
        ISpObjectToken* token = nullptr;
        result = SpEnumTokens(SPCAT_VOICES, wanted.c_str(), nullptr, &tokens);
        if (SUCCEEDED(result) && tokens != nullptr) {
            result = tokens->Next(1, &token, nullptr);
            tokens->Release();
        }
        if (token == nullptr || result != S_OK) {
            qCWarning(kioskSpeech).noquote()
                << "no speech: no Windows voice with"
                << QString::fromStdString(platform::utf8(wanted))
                << "(speech_voice; install the Russian speech voice); silent";
            return false;
        }
        result = voice_->SetVoice(token);
        token->Release();
        if (FAILED(result)) {
            qCWarning(kioskSpeech).noquote() << "no speech: the Windows voice cannot be used (" +
                                                    hresultText(result) + "); silent";
            return false;
        }
        voice_->SetVolume(static_cast<USHORT>(settings_.volume));
        qCInfo(kioskSpeech).noquote()
            << "speaking with SAPI voice" << QString::fromStdString(platform::utf8(wanted))
            << "at volume" << settings_.volume;
        return true;
    }

    void speak(const std::string& text, const Overtaken& overtaken) override {
        const std::wstring words = platform::wide(text);
        // Never markup: a product's name may hold "<".
        const HRESULT result = voice_->Speak(
            words.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML, nullptr);
        if (FAILED(result)) {
            if (!failed_)
                qCWarning(kioskSpeech).noquote()
                    << "the Windows voice did not speak (" + hresultText(result) + ")";
            failed_ = true;
            return;
        }
        failed_ = false;
        while (voice_->WaitUntilDone(pollMs) == S_FALSE)
            if (overtaken()) {
                voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
                return;
            }
    }

private:
    VoiceSettings settings_;
    ISpVoice* voice_ = nullptr;
    bool comStarted_ = false;
    bool failed_ = false; // logged, until the voice speaks again
};

} // namespace

std::unique_ptr<Synthesizer> systemSynthesizer(const VoiceSettings& settings) {
    return std::make_unique<SapiSynthesizer>(settings);
}

} // namespace speech
