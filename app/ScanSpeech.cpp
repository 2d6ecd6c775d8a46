#include "ScanSpeech.h"

#include "catalogue/PriceFormat.h"

Q_LOGGING_CATEGORY(kioskSpeechText, "kiosk.speech.text", QtInfoMsg)

namespace kiosk {

void ScanSpeech::configure(bool speak, const speech::VoiceSettings& settings,
                           const std::string& currencyName) {
    voice_.reset();
    currencyName_ = currencyName;
    if (speak)
        voice_ = std::make_unique<speech::Voice>(make_(settings));
}

void ScanSpeech::scanStarted() {
    if (voice_)
        voice_->silence();
}

void ScanSpeech::found(double price, double itemVat, const std::string& name, bool fromLocalCopy) {
    if (!voice_)
        return;
    // Rounded as the page rounds it, without the locale's grouping, which
    // a synthesizer reads as separate numbers.
    say(speech::foundAnswer(
        {catalogue::formatPrice(price, {"", "."}), currencyName_, itemVat == -1, name},
        fromLocalCopy));
}

void ScanSpeech::notFound(const QString& notFoundText, bool fromLocalCopy) {
    if (voice_)
        say(speech::notFoundAnswer(notFoundText.toStdString(), fromLocalCopy));
}

void ScanSpeech::failed(speech::Failure failure) {
    if (voice_)
        say(speech::failureAnswer(failure));
}

void ScanSpeech::say(std::string text) {
    qCDebug(kioskSpeechText).noquote() << "saying" << QString::fromStdString(text);
    voice_->say(std::move(text));
}

} // namespace kiosk
