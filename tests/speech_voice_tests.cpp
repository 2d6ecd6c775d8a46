// The machine's voice for real: espeak-ng synthesizing into ALSA, whose
// default device a test-only configuration points at a stand-in for a sound
// card (paced-sink) that takes the samples at the rate a card plays them and
// keeps each stream it is given. No sound card is used.
#include "speech/voice/Voice.h"
#include "support/SpeechSink.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing_support;

namespace {

std::mutex logMutex;
QStringList speechLog; // guarded by logMutex
void keepSpeechLog(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && QByteArray(context.category).startsWith("kiosk.speech")) {
        std::lock_guard lock(logMutex);
        speechLog << message;
    }
}
int logLinesWith(const QString& text) {
    std::lock_guard lock(logMutex);
    return static_cast<int>(speechLog.filter(text).size());
}

// Waits for a condition that a working voice reaches in a few seconds; the
// bound is far beyond that, for a loaded machine.
template <typename Condition> bool eventually(Condition condition) {
    for (const auto giveUp = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(5ms))
        if (condition())
            return true;
    return condition();
}

const std::string milk = "двадцать две тысячи триста двадцать восемь сумов. С учётом НДС. "
                         "Молоко «Весёлый молочник» 3,2% 1 л";
const std::string longName =
    "сорок восемь тысяч семьсот пятьдесят сумов. С учётом НДС. Шоколад молочный «Красный "
    "Октябрь» с цельным фундуком и изюмом, Шоколад молочный «Красный Октябрь» с цельным "
    "фундуком и изюмом";
const std::string notFound = "Товар не найден.";

class SpeechVoiceTest : public testing::Test {
protected:
    std::unique_ptr<SpeechSink> sink_;

    void SetUp() override {
        qInstallMessageHandler(keepSpeechLog);
        {
            std::lock_guard lock(logMutex);
            speechLog.clear();
        }
        sink_ = std::make_unique<SpeechSink>(
            fs::temp_directory_path() /
                ("kiosk-speech-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name()),
            PACED_SINK_PATH);
    }
    void TearDown() override { sink_.reset(); }

    // `text` alone, to its end: the stream it makes.
    Audio spokenWhole(speech::Voice& voice, const std::string& text) {
        const int before = sink_->streams();
        voice.say(text);
        EXPECT_TRUE(eventually([&] { return voice.quiet() && sink_->ended(before + 1); }));
        EXPECT_EQ(sink_->streams(), before + 1);
        return sink_->audio(before + 1);
    }
};

TEST_F(SpeechVoiceTest, SpeaksEachTextForItsLength) {
    speech::Voice voice(speech::systemSynthesizer({"ru", 100}));
    const struct {
        const std::string& text;
        double words;
    } cases[] = {{milk, 15}, {notFound, 3}, {longName, 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Audio audio = spokenWhole(voice, c.text);
        // About 175 words a minute, espeak-ng's rate, give or take half.
        const double expected = c.words * 60 / 175;
        EXPECT_GT(audio.seconds, expected * 0.5);
        EXPECT_LT(audio.seconds, expected * 1.5);
        EXPECT_GT(audio.voicedShare, 0.5);
    }
    EXPECT_EQ(logLinesWith(QStringLiteral("speaking with espeak-ng")), 1);
}

TEST_F(SpeechVoiceTest, TheVolumeSetsTheLevel) {
    double rms[2] = {};
    for (const int volume : {100, 25}) {
        speech::Voice voice(speech::systemSynthesizer({"ru", volume}));
        rms[volume == 100 ? 0 : 1] = spokenWhole(voice, notFound).rms;
    }
    EXPECT_GT(rms[1], 0);
    EXPECT_LT(rms[1], rms[0] * 0.5);
}

// A later say() and silence() cut what is being said: its stream ends early.
TEST_F(SpeechVoiceTest, ALaterUtteranceOrSilenceCutsTheCurrentOne) {
    speech::Voice voice(speech::systemSynthesizer({"ru", 100}));
    const double whole = spokenWhole(voice, longName).seconds; // stream 1
    const std::uintmax_t aSecond = 2 * speechSampleRate;

    voice.say(longName); // stream 2, cut by stream 3
    ASSERT_TRUE(eventually([&] { return sink_->bytes(2) >= aSecond; }));
    voice.say(notFound);
    ASSERT_TRUE(eventually([&] { return voice.quiet() && sink_->ended(3); }));
    EXPECT_LT(sink_->audio(2).seconds, whole / 2);
    EXPECT_GT(sink_->audio(3).voicedShare, 0.5); // the later one whole

    voice.say(longName); // stream 4, cut by silence
    ASSERT_TRUE(eventually([&] { return sink_->bytes(4) >= aSecond; }));
    voice.silence();
    ASSERT_TRUE(eventually([&] { return voice.quiet() && sink_->ended(4); }));
    EXPECT_LT(sink_->audio(4).seconds, whole / 2);
    EXPECT_EQ(sink_->streams(), 4);
}

// A device that takes nothing (a FIFO nobody reads: the voice's thread hangs
// in it) holds up neither say() nor silence() nor quiet(); once it takes
// samples again, the latest text is said.
TEST_F(SpeechVoiceTest, AStuckDeviceNeverHoldsUpTheCaller) {
    const fs::path fifo = sink_->folder() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    sink_->useDevice("type file\n  slave.pcm { type null }\n  file \"" + fifo.string() +
                     "\"\n  format \"raw\"");
    speech::Voice voice(speech::systemSynthesizer({"ru", 100}));
    voice.say(milk);
    ASSERT_TRUE(eventually([&] { return !voice.quiet(); }));
    for (int i = 0; i < 3; ++i) {
        voice.say(notFound);
        voice.silence();
    }
    voice.say(notFound);
    EXPECT_FALSE(voice.quiet());
    // The device takes samples again: a reader that is also a writer, so
    // that each stream's end is no end of the FIFO for it.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!done)
            if (::read(reader, buffer, sizeof buffer) <= 0)
                std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(eventually([&] { return voice.quiet(); }));
    done = true;
    drain.join();
    ::close(reader);
}

TEST_F(SpeechVoiceTest, WhatCannotSpeakIsLoggedOnceAndStaysSilent) {
    const struct {
        const char* label;
        const char* device; // empty: the paced stand-in
        const char* voice;
        const char* logged;
    } cases[] = {
        {"no sound card", "type hw\n  card 99", "ru", "no sound device"},
        {"no such voice", "", "xx-no-such-voice", "espeak-ng has no voice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (*c.device != '\0')
            sink_->useDevice(c.device);
        const int before = logLinesWith(QString::fromLatin1(c.logged));
        speech::Voice voice(speech::systemSynthesizer({c.voice, 100}));
        for (const std::string& text : {milk, notFound, milk}) {
            voice.say(text);
            EXPECT_TRUE(eventually([&] { return voice.quiet(); }));
        }
        EXPECT_EQ(logLinesWith(QString::fromLatin1(c.logged)), before + 1);
        EXPECT_EQ(sink_->streams(), 0);
    }
}

// Run with LD_LIBRARY_PATH at a libespeak-ng.so.1 that has none of its
// functions (the test list runs it so): the engine counts as missing.
TEST_F(SpeechVoiceTest, AMissingEngineIsLoggedOnceAndStaysSilent) {
    if (std::getenv("KIOSK_SPEECH_STUB") == nullptr)
        GTEST_SKIP() << "run with the stub library only";
    speech::Voice voice(speech::systemSynthesizer({"ru", 100}));
    for (const std::string& text : {milk, notFound}) {
        voice.say(text);
        EXPECT_TRUE(eventually([&] { return voice.quiet(); }));
    }
    EXPECT_EQ(logLinesWith(QStringLiteral("no speech: the speech libraries lack")), 1);
    EXPECT_EQ(sink_->streams(), 0);
}

} // namespace
