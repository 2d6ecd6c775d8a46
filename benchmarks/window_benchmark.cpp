// Return to result painted, through the real kiosk window (TForm1 driven with
// key events as the scanner types, keep_connection 0 and 1, barcode_first=1)
// against two bare Qt floors that on Return run the same lookup through a
// statement prepared once on a kept-open attachment: the page floor, which
// shows what the kiosk shows (four plain labels, the kiosk's fonts), and the
// label floor, a full-screen label that shows the price alone. The kiosk has
// its style sheet, the floors none. Each scan starts from the scan page (the
// floors: from a prompt); the three take turns in all six orders, each
// raised over the others for its scan. Catalogues of several sizes, over
// loopback and embedded; the platform plugin is the caller's (offscreen
// unless QT_QPA_PLATFORM says otherwise).
//   window-benchmark [--sizes N,N,...] [--rounds N] [--keep DIR]
// The window reads bin/ beside this program, as the kiosk does.
#include "BenchmarkSupport.h"
#include "Fonts.h"
#include "PageFloor.h"
#include "PaintTiming.h"
#include "Unit1.h"
#include "catalogue/BarcodeLookup.h"
#include "settings/FileBytes.h"
#include "settings/SettingsPaths.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

using namespace bench;

namespace {

// The floor: a bare full-screen label, the price in the kiosk's price size.
class FloorWindow : public QLabel {
public:
    explicit FloorWindow(BareKept& bare) : bare_(bare) {
        setAlignment(Qt::AlignCenter);
        QFont big = font();
        big.setPointSize(64);
        big.setBold(true);
        setFont(big);
        prompt();
    }
    void prompt() { setText(QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА")); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            typed_ += event->text();
            return;
        }
        const std::string code = typed_.toStdString();
        typed_.clear();
        found = bare_.prepared(code) == 1;
        setText(QString::number(bare_.value(3), 'f', 2)); // PRC_VALUE
    }

public:
    bool found = false;

private:
    BareKept& bare_;
    QString typed_;
};

void coverScreen(QWidget& window) {
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
}

// The kiosk's style sheet, which the kiosk sets on the whole application;
// here it is set on the kiosk's window alone, so that the floors stay bare.
QString kioskStyleSheet;

// A kiosk window with these display settings, shown and past its FormShow.
std::unique_ptr<TForm1> kioskWindow(const std::string& configIni) {
    std::ofstream(settings::settingsFolder() / settings::configIniName, std::ios::trunc)
        << configIni;
    auto form = std::make_unique<TForm1>();
    form->setStyleSheet(kioskStyleSheet);
    coverScreen(*form);
    paintPending();
    return form;
}

template <class Floor> ScanTime floorScan(Floor& floor, const std::string& code) {
    floor.prompt();
    raiseForScan(floor);
    QTest::keyClicks(&floor, QString::fromStdString(code));
    const ScanTime ms = timeToPaint(&floor);
    if (!floor.found)
        throw std::runtime_error("the floor did not find " + code);
    return ms;
}

// The kiosk in one keep_connection mode against the floor, scans taking
// turns. One mode a window: the display settings are the process's.
struct WindowResult {
    Samples kiosk, floor, pageFloor;                 // painted
    Samples kioskHandled, floorHandled, pageHandled; // the Return handled
    void add(const ScanTime& k, const ScanTime& f, const ScanTime& p) {
        kiosk.add(k.painted);
        kioskHandled.add(k.handled);
        floor.add(f.painted);
        floorHandled.add(f.handled);
        pageFloor.add(p.painted);
        pageHandled.add(p.handled);
    }
};

WindowResult compareWindow(const std::string& ini, int items, int rounds, int keepConnection) {
    std::ofstream(settings::settingsFolder() / settings::dbConnectionIniName, std::ios::trunc)
        << ini;
    const catalogue::LookupSettings kept{.priceType = 1,
                                         .currencyName = "сум",
                                         .separators = {" ", ","},
                                         .barcodeFirst = true,
                                         .prepared = true};
    BareKept bare(bareTarget(ini), statementText(catalogue::parameterStatementLines(kept)));
    FloorWindow floor(bare);
    coverScreen(floor);
    PageFloorWindow pageFloor(bare);
    coverScreen(pageFloor);
    const std::unique_ptr<TForm1> form = kioskWindow(
        "[MAIN]\nbarcode_first=1\nkeep_connection=" + std::to_string(keepConnection) + "\n");

    // A kiosk in a shop reads dbConnection.ini once and then only looks
    // whether it changed; one written less than the settle time ago counts
    // as changed at every scan and would be read again each time.
    std::this_thread::sleep_for(settings::FileIdentity::defaultSettle +
                                std::chrono::milliseconds(100));
    WindowResult r;
    // Untimed: the first scan of each loads what the following ones find ready.
    kioskScan(*form, codeFor(items, -1));
    floorScan(floor, codeFor(items, -1));
    floorScan(pageFloor, codeFor(items, -1));
    for (int round = 0; round < rounds; ++round) {
        const std::string code = codeFor(items, round);
        ScanTime times[3];
        // All six orders in turn: each goes first, and after each of the others.
        static constexpr int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                             {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        for (const int which : orders[round % 6]) {
            times[which] = which == 0   ? kioskScan(*form, code)
                           : which == 1 ? floorScan(floor, code)
                                        : floorScan(pageFloor, code);
        }
        r.add(times[0], times[1], times[2]);
    }
    return r;
}

// A box means a scan failed; it would wait for a key that never comes.
void failOnMessageBox() {
    auto* poll = new QTimer(application);
    QObject::connect(poll, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                std::fprintf(stderr, "window-benchmark: the kiosk shows \"%s\"\n",
                             box->text().toStdString().c_str());
                std::_Exit(1);
            }
    });
    poll->start(200);
}

} // namespace

int main(int argc, char** argv) try {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    application = &app;
    // The kiosk's look, as its main sets it: the style, the palette and the
    // fonts for every window, the style sheet for the kiosk's only.
    kiosk::applyWindows10Style(app);
    kioskStyleSheet = app.styleSheet();
    app.setStyleSheet(QString());
    std::vector<int> sizes{3000, 100000};
    int rounds = 21;
    fs::path keep = "benchmark-catalogues";
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--sizes") && hasValue) {
            sizes.clear();
            for (const QString& size : arguments[++i].split(u','))
                sizes.push_back(size.toInt());
        } else if (argument == QLatin1String("--rounds") && hasValue) {
            rounds = std::max(5, arguments[++i].toInt());
        } else if (argument == QLatin1String("--keep") && hasValue) {
            keep = arguments[++i].toStdString();
        } else {
            std::cerr << "Usage: window-benchmark [--sizes N,N,...] [--rounds N] [--keep DIR]\n";
            return argument == QLatin1String("--help") ? 0 : 2;
        }
    }
    fs::create_directories(keep);
    keep = fs::absolute(keep);
    fs::create_directories(settings::settingsFolder());
    failOnMessageBox();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::printf("Return to result painted (%s, %dx%d), barcode-first, in ms, median / p95 of %d "
                "scans; the ratios are of medians:\n\n"
                "| Items | Where | kiosk, keep_connection=1 | page floor | ratio | label floor | "
                "ratio | kiosk, keep_connection=0 | label floor | ratio |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n",
                QGuiApplication::platformName().toStdString().c_str(), screen.width(),
                screen.height(), rounds);
    std::string handledRows;
    for (int items : sizes)
        for (const bool onServer : {true, false}) {
            const std::string ini = catalogueIni(onServer, keep, items);
            prepareCatalogue(ini, items);
            std::optional<Till> till;
            if (onServer)
                till.emplace(ini);
            const WindowResult kept = compareWindow(ini, items, rounds, 1);
            const WindowResult perScan = compareWindow(ini, items, rounds, 0);
            std::printf("| %d | %s | %s | %s | %.2f | %s | %.2f | %s | %s | %.2f |\n", items,
                        onServer ? "loopback" : "embedded", kept.kiosk.text().c_str(),
                        kept.pageFloor.text().c_str(),
                        kept.kiosk.median() / kept.pageFloor.median(), kept.floor.text().c_str(),
                        kept.kiosk.median() / kept.floor.median(), perScan.kiosk.text().c_str(),
                        perScan.floor.text().c_str(),
                        perScan.kiosk.median() / perScan.floor.median());
            std::fflush(stdout);
            char row[256];
            std::snprintf(row, sizeof row,
                          "| %d | %s | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f |\n", items,
                          onServer ? "loopback" : "embedded", kept.kioskHandled.median(),
                          kept.kiosk.median(), kept.pageHandled.median(), kept.pageFloor.median(),
                          kept.floorHandled.median(), kept.floor.median());
            handledRows += row;
        }
    std::printf("\nWhere the time goes with keep_connection=1: the Return handled (lookup, "
                "texts, page switch) / the frame painted, medians in ms:\n\n"
                "| Items | Where | kiosk | page floor | label floor |\n|---|---|---|---|---|\n%s",
                handledRows.c_str());
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "window-benchmark: %s\n", error.what());
    return 1;
}
