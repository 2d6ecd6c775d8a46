// Soak: the real kiosk window driven with key events for many scans against
// the test server — found, not found, garbage and now and then a failed
// connection — printing what the process holds as it goes: resident memory,
// open descriptors, threads, and the server's attachments to the catalogue.
//   soak-benchmark [SCANS]     (default 10000; run through scripts/soak.sh)
// The window reads bin/ beside this program, as the kiosk does.
#include "Unit1.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsPaths.h"
#include "support/TestCatalogue.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

long statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(std::string(name).size()));
    return -1;
}

long openDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count - 1; // the iterator's own
}

struct Figures {
    long rssKiB, descriptors, threads, attachments;
};

// Answers every message box with Enter, as the next scan's Enter would.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible())
                    continue;
                ++answered;
                // The release goes wherever the keyboard is by then, as a real one's does.
                if (QWidget* focus = QApplication::focusWidget())
                    QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_Return, '\r', Qt::NoModifier);
                if (QWidget* focus = QApplication::focusWidget())
                    QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_Return, '\r',
                                        Qt::NoModifier);
                return;
            }
        });
        poll_.start(5);
    }
    int answered = 0;

private:
    QTimer poll_;
};

// Outcomes of the scans, from the kiosk's own scan log; nothing is printed.
std::map<std::string, int> outcomes;
void countScans(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category == nullptr || std::string_view(context.category) != "kiosk.scan")
        return;
    for (const char* outcome : {"connection failed", "not found", "found", "failed"})
        if (message.contains(QString::fromLatin1(": ") + QString::fromLatin1(outcome))) {
            ++outcomes[outcome];
            return;
        }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "kiosk.scan.debug=true");
    qInstallMessageHandler(countScans);
    QApplication application(argc, argv);
    const int scans = argc > 1 ? std::stoi(argv[1]) : 10000;

    ScratchCatalogue catalogue(serverIni(scratchDatabasePath(serverAccess().dataDir, "soak")));
    const fs::path bin = settings::settingsFolder();
    fs::create_directories(bin);
    const std::string goodIni = catalogue.iniText();
    // A port nothing listens on: the connection fails and a box is shown.
    const std::string refusedIni = replaceLine(goodIni, "port", "1");
    auto writeConnection = [&](const std::string& text) {
        std::ofstream(bin / settings::dbConnectionIniName, std::ios::trunc) << text;
    };
    writeConnection(goodIni);
    std::ofstream(bin / settings::configIniName, std::ios::trunc) << "[MAIN]\n";

    auto attachments = [&] {
        const auto result = catalogue.admin().run(
            "select count(*) from mon$attachments where mon$attachment_id <> current_connection "
            "and mon$remote_protocol is not null",
            std::chrono::seconds(10));
        return static_cast<long>(std::get<double>(result.rows.at(0).at(0)));
    };
    auto figures = [&] {
        return Figures{statusField("VmRSS:"), openDescriptors(), statusField("Threads:"),
                       attachments()};
    };

    TForm1 form;
    form.show();
    QTest::qWait(50);
    BoxAnswerer answerer;

    std::mt19937 random(20261215);
    const std::string garbageAlphabet = "0123456789abcXYZ'\";-_ ЯБЛОКО<>&";
    auto focused = [&]() -> QWidget* {
        QWidget* widget = QApplication::focusWidget();
        return widget != nullptr ? widget : &form;
    };
    auto type = [&](const QString& code) {
        for (const QChar c : code)
            QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        QTest::keyClick(focused(), Qt::Key_Return);
    };

    auto print = [&](const char* label, int done, const Figures& f) {
        std::printf(
            "%-6s %6d scans  RSS %7.1f MB  descriptors %3ld  threads %3ld  attachments %ld\n",
            label, done, f.rssKiB / 1024.0, f.descriptors, f.threads, f.attachments);
        std::fflush(stdout);
    };
    attachments(); // the admin connection's own first statement starts what it needs
    const Figures start = figures();
    print("start", 0, start);
    Figures afterFirstThousand = start;
    int failures = 0;
    for (int i = 1; i <= scans; ++i) {
        switch (i % 4) {
        case 0:
            type(QString::fromUtf8(fixture::milk));
            break;
        case 1:
            type(QString::fromUtf8(fixture::sharedBarcode));
            break;
        case 2: {
            std::string garbage;
            const auto length = std::uniform_int_distribution<int>(0, 40)(random);
            for (int k = 0; k < length; ++k)
                garbage.push_back(garbageAlphabet[std::uniform_int_distribution<std::size_t>(
                    0, garbageAlphabet.size() - 1)(random)]);
            type(QString::fromUtf8(garbage.c_str()));
            break;
        }
        case 3:
            if (i % 100 == 3) { // now and then the server cannot be reached
                writeConnection(refusedIni);
                type(QString::fromUtf8(fixture::noVat));
                writeConnection(goodIni);
                ++failures;
            } else {
                type(QString::fromUtf8(fixture::noVat));
            }
            break;
        }
        QCoreApplication::processEvents();
        if (i % 1000 == 0) {
            const Figures now = figures();
            print("", i, now);
            if (i == 1000)
                afterFirstThousand = now;
        }
    }
    QTest::qWait(100);
    const Figures end = figures();
    print("end", scans, end);
    std::printf("scans by outcome:");
    for (const auto& [outcome, count] : outcomes)
        std::printf("  %s %d", outcome.c_str(), count);
    std::printf("\nfailed connections made: %d, boxes answered: %d\n", failures, answerer.answered);
    std::printf("RSS change since 1000 scans: %+.1f MB (target within 3 MB); descriptors %+ld, "
                "threads %+ld, attachments %+ld since the start (target 0)\n",
                (end.rssKiB - afterFirstThousand.rssKiB) / 1024.0,
                end.descriptors - start.descriptors, end.threads - start.threads,
                end.attachments - start.attachments);
    return 0;
}
