// The page floor as a program of its own, for timing from outside beside the
// kiosk: full screen, the kiosk's style, palette and fonts but not its style
// sheet, the lookup prepared once on a kept attachment to the catalogue that
// DBCONNECTION_INI names, back to the prompt ten seconds after a result.
//   page-floor DBCONNECTION_INI
#include "BenchmarkSupport.h"
#include "Fonts.h"
#include "PageFloor.h"
#include "catalogue/BarcodeLookup.h"
#include "settings/FileBytes.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) try {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: page-floor DBCONNECTION_INI\n");
        return 2;
    }
    kiosk::applyWindows10Style(application);
    application.setStyleSheet(QString());
    const settings::FileBytes ini = settings::readSettingsFile(argv[1]);
    const catalogue::LookupSettings kept{.priceType = 1,
                                         .currencyName = "сум",
                                         .separators = {" ", ","},
                                         .barcodeFirst = true,
                                         .prepared = true};
    bench::BareKept bare(bench::bareTarget(ini.bytes),
                         bench::statementText(catalogue::parameterStatementLines(kept)));
    bench::PageFloorWindow floor(bare);
    floor.returnToPromptAfter(10000); // the kiosk's idle interval
    floor.setWindowTitle(QStringLiteral("page floor"));
    floor.setGeometry(QGuiApplication::primaryScreen()->geometry());
    floor.showFullScreen();
    return application.exec();
} catch (const std::exception& error) {
    std::fprintf(stderr, "page-floor: %s\n", error.what());
    return 1;
}
