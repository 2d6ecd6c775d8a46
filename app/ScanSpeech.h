#pragma once
// What the window says at each outcome of a scan, through a voice on a
// thread of its own. With speak=0 there is no voice: nothing is loaded,
// opened or said, and every call returns at once.
#include "speech/voice/Voice.h"
#include "speech/words/SpokenAnswer.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <string>

// "kiosk.speech.text": the text of each utterance, at debug level.
Q_DECLARE_LOGGING_CATEGORY(kioskSpeechText)

namespace kiosk {

class ScanSpeech {
public:
    using SynthesizerMaker =
        std::function<std::unique_ptr<speech::Synthesizer>(const speech::VoiceSettings&)>;
    // The synthesizer the next configure() starts; the machine's unless a test gives its own.
    void useSynthesizer(SynthesizerMaker make) { make_ = std::move(make); }

    // From config.ini, as the window shows: a voice when `speak`, else none.
    void configure(bool speak, const speech::VoiceSettings& settings,
                   const std::string& currencyName);
    const speech::Voice* voice() const { return voice_.get(); }

    // A scan's Return: what is being said stops at once, before the lookup.
    void scanStarted();
    // The values behind the page's texts: the price as the catalogue holds
    // it, the item's VAT (-1: sold without), its name.
    void found(double price, double itemVat, const std::string& name, bool fromLocalCopy);
    void notFound(const QString& notFoundText, bool fromLocalCopy);
    void failed(speech::Failure failure);

private:
    void say(std::string text);

    SynthesizerMaker make_ = speech::systemSynthesizer;
    std::unique_ptr<speech::Voice> voice_;
    std::string currencyName_;
};

} // namespace kiosk
