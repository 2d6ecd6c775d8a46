#pragma once
#include <QLoggingCategory>

// "kiosk.speech": the synthesizer and the sound device, each failure once.
Q_DECLARE_LOGGING_CATEGORY(kioskSpeech)
