// Return to result painted through the real kiosk window with speak=0
// against speak=1, the voice quiet at the Return and the voice still saying
// the last answer (the scan cuts it). The voice is the machine's, espeak-ng,
// playing into ALSA's file plugin piped to paced-sink, which takes the
// samples at a card's pace. keep_connection=1, barcode_first=1, 3 000 items
// on the test server; the platform plugin is the caller's.
// With --unpaced the samples go to a file as fast as they come instead:
// synthesis at full speed beside the scan, and no sink process started for
// each answer (the file plugin's pipe forks the kiosk's process).
//   speech-benchmark [--rounds N] [--keep DIR] [--unpaced]
#include "BenchmarkSupport.h"
#include "Fonts.h"
#include "PaintTiming.h"
#include "Unit1.h"
#include "settings/FileBytes.h"
#include "settings/SettingsPaths.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>

using namespace bench;

namespace {

std::unique_ptr<TForm1> kioskWindow(const std::string& configIni, const QString& styleSheet) {
    std::ofstream(settings::settingsFolder() / settings::configIniName, std::ios::trunc)
        << configIni;
    auto form = std::make_unique<TForm1>();
    form->setStyleSheet(styleSheet);
    form->setGeometry(QGuiApplication::primaryScreen()->geometry());
    form->showFullScreen();
    paintPending();
    return form;
}

// Until the voice has stopped: nothing of it runs beside the next scan.
void untilQuiet(TForm1& form) {
    form.Speech.scanStarted();
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!form.Speech.voice()->quiet() && Clock::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A while into the answer: the voice is synthesizing and playing.
void intoTheAnswer() {
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) try {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool unpaced = false;
    for (int i = 1; i < argc; ++i)
        unpaced = unpaced || std::string_view(argv[i]) == "--unpaced";
    const fs::path sink = fs::temp_directory_path() / "kiosk-speech-benchmark";
    fs::remove_all(sink);
    fs::create_directories(sink);
    const std::string file = unpaced ? (sink / "speech.raw").string()
                                     : "| exec " PACED_SINK_PATH " " + sink.string() + " 44100";
    std::ofstream(sink / "asound.conf")
        << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << file
        << "\"\n  format \"raw\"\n}\n";
    qputenv("ALSA_CONFIG_PATH", (sink / "asound.conf").c_str());

    TimedApplication app(argc, argv);
    application = &app;
    kiosk::applyWindows10Style(app);
    const QString styleSheet = app.styleSheet();
    app.setStyleSheet(QString());
    int rounds = 21;
    fs::path keep = "benchmark-catalogues";
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size()) {
            rounds = std::max(5, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--keep") && i + 1 < arguments.size()) {
            keep = arguments[++i].toStdString();
        } else if (arguments[i] != QLatin1String("--unpaced")) {
            std::fprintf(stderr, "Usage: speech-benchmark [--rounds N] [--keep DIR] [--unpaced]\n");
            return 2;
        }
    }
    constexpr int items = 3000;
    fs::create_directories(keep);
    fs::create_directories(settings::settingsFolder());
    const std::string ini = catalogueIni(true, fs::absolute(keep), items);
    prepareCatalogue(ini, items);
    Till till(ini);
    std::ofstream(settings::settingsFolder() / settings::dbConnectionIniName, std::ios::trunc)
        << ini;

    const std::string common = "[MAIN]\nbarcode_first=1\nkeep_connection=1\n";
    const auto silent = kioskWindow(common + "speak=0\n", styleSheet);
    const auto speaking = kioskWindow(common + "speak=1\n", styleSheet);
    // dbConnection.ini settles, as in a shop (see window-benchmark).
    std::this_thread::sleep_for(settings::FileIdentity::defaultSettle +
                                std::chrono::milliseconds(100));
    kioskScan(*silent, codeFor(items, -1));
    kioskScan(*speaking, codeFor(items, -1));
    Samples off, offAgain, quiet, busy;
    for (int round = 0; round < rounds; ++round) {
        const std::string code = codeFor(items, round);
        const auto offScan = [&] {
            untilQuiet(*speaking);
            off.add(kioskScan(*silent, code).painted);
            intoTheAnswer();
            offAgain.add(
                kioskScan(*silent, code).painted); // as the busy scan: the same product, 0.3 s on
        };
        const auto onScans = [&] {
            untilQuiet(*speaking);
            quiet.add(kioskScan(*speaking, code).painted);
            intoTheAnswer();
            busy.add(kioskScan(*speaking, code).painted); // the same product again
        };
        if (round % 2 == 0) {
            offScan();
            onScans();
        } else {
            onScans();
            offScan();
        }
    }
    untilQuiet(*speaking);
    std::printf("Return to result painted (%s), keep_connection=1, %d items on the server, "
                "the samples %s, ms, median / p95 of %d scans; a first scan of a product, then "
                "the same product again 0.3 s later (with speak=1 the voice is then saying "
                "its answer, which the scan cuts):\n\n"
                "| scan | speak=0 | speak=1 | ratio |\n|---|---|---|---|\n"
                "| first | %s | %s | %.2f |\n| again, 0.3 s later | %s | %s | %.2f |\n",
                QGuiApplication::platformName().toStdString().c_str(), items,
                unpaced ? "written to a file as they come" : "played at a card's pace", rounds,
                off.text().c_str(), quiet.text().c_str(), quiet.median() / off.median(),
                offAgain.text().c_str(), busy.text().c_str(), busy.median() / offAgain.median());
    fs::remove_all(sink);
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "speech-benchmark: %s\n", error.what());
    return 1;
}
