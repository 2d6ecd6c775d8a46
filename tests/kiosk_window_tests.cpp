// The real window driven with key events on the offscreen platform, against
// the test server's catalogue. The window reads bin/ beside this program.
#include "ErrorHandler.h"
#include "Fonts.h"
#include "Unit1.h"
#include "settings/SettingsPaths.h"
#include "support/TestCatalogue.h"
#include "ui_Unit1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// Answers the next modal message box and remembers what it said.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            ++count;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons().size();
            box->button(QMessageBox::Ok)->click();
        });
        poll_.start(20);
    }
    int count = 0;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;

private:
    QTimer poll_;
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

class KioskWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchCatalogue> catalogue_;
    std::unique_ptr<ScratchCatalogue> noTables_;
    std::unique_ptr<TForm1> form_;

    static fs::path bin() { return settings::settingsFolder(); }
    void useCatalogue(const std::string& connectionIni) {
        writeFile(bin() / "dbConnection.ini", connectionIni);
    }
    TForm1& openForm(const std::string& configIni = "[MAIN]\n") {
        writeFile(bin() / "config.ini", configIni);
        form_ = std::make_unique<TForm1>();
        showOnWholeScreen(*form_);
        if (!QTest::qWaitForWindowActive(form_.get()))
            qWarning("window not active");
        return *form_;
    }
    // Types as a scanner does, one key event a character (Cyrillic included).
    static void type(QWidget* field, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void scan(const QString& code) {
        // Events queued so far run first, as they would before the next
        // keystrokes; the window must have the keyboard again by then.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QWidget* field = QApplication::focusWidget();
        QVERIFY(field != nullptr);
        type(field, code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    Ui::TForm1& ui() { return *form_->ui; }
    int page() { return ui().PageControl1->currentIndex(); }

    void verifyScanPageReady() {
        QCOMPARE(page(), int(TForm1::ScanPage));
        QCOMPARE(QApplication::focusWidget(), ui().Edit1);
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(ui().Edit2->text().isEmpty());
    }

private slots:
    void initTestCase() {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "window")));
        noTables_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "window_empty")), false);
        noTables_->admin().execute("drop table CTLG_ITM_PRICES_REF");
    }
    void cleanupTestCase() {
        form_.reset();
        catalogue_.reset();
        noTables_.reset();
        fs::remove_all(bin());
    }
    void init() { useCatalogue(catalogue_->iniText()); }
    void cleanup() { form_.reset(); }

    void formShowFollowsTheDisplaySettings_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("stockPanel");
        QTest::newRow("no key") << "[MAIN]\n" << false;
        QTest::newRow("0") << "[MAIN]\nshow_quantity=0\n" << false;
        QTest::newRow("1") << "[MAIN]\nshow_quantity=1\n" << true;
        QTest::newRow("2") << "[MAIN]\nshow_quantity=2\n" << true;
        QTest::newRow("256") << "[MAIN]\nshow_quantity=256\n" << false;
        QTest::newRow("$101 hex") << "[main]\nSHOW_QUANTITY=$101\n" << true;
    }
    void formShowFollowsTheDisplaySettings() {
        QFETCH(QString, config);
        QFETCH(bool, stockPanel);
        TForm1& form = openForm(config.toStdString());
        verifyScanPageReady();
        QCOMPARE(ui().label_main->text(), QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
        QCOMPARE(ui().Panel2->isHidden(), !stockPanel);
        QCOMPARE(ui().Edit1->size(), QSize(1, 1));
        QCOMPARE(ui().Edit2->size(), QSize(1, 1));
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 10000);
        QVERIFY(!form.DBCon.connected());
    }

    void windowCoversTheScreenWithTheDesignedLayout() {
        TForm1& form = openForm("[MAIN]\nshow_quantity=1\nprice_type=1\n");
        QCOMPARE(form.windowTitle(), QStringLiteral("Zentory - Price Checker"));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.geometry(), form.screen()->geometry());
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Panel3->height(), 35);
        QCOMPARE(ui().Image1->size(), QSize(144, 33));
        QCOMPARE(ui().Image1->pixmap().size(), QSize(94, 24));
        QCOMPARE(ui().Panel1->height(), 169);
        QCOMPARE(ui().Panel2->height(), 182);
        QCOMPARE(ui().Panel2->geometry().bottom(), ui().TabSheet2->height() - 1);
        QCOMPARE(ui().label_barcode->geometry().bottom() + 1, ui().Panel2->geometry().top());
        QCOMPARE(ui().label_name->geometry().top(), ui().Panel1->geometry().bottom() + 1);
        const QAbstractItemModel* grid = ui().DBGrid2->model();
        QCOMPARE(grid->rowCount(), 0);
        QStringList titles;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!ui().DBGrid2->isColumnHidden(c))
                titles << grid->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Расположение", "Вид цены", "Цена", "Остаток"}));
        QCOMPARE(ui().DBGrid2->columnWidth(1), 161);
        QCOMPARE(ui().Label_price->font().pointSize(), 64);
        QVERIFY(ui().Label_price->font().bold());
    }

    void aFoundScanShowsTheProductAndStartsTheTimer() {
        TForm1& form = openForm("[MAIN]\ncurrency_name= UZS \n");
        scan(QString::fromUtf8(fixture::noVat));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("1234.5 UZS")); // C.UTF-8: no grouping
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000028"));
        QCOMPARE(ui().Label_vat->text(), QStringLiteral("Без НДС"));
        QCOMPARE(QApplication::focusWidget(), ui().Edit2);
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        QVERIFY(form.Timer1->isActive());
        QVERIFY(!form.DBCon.connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The countdown started by the first found scan: what is left of it can
    // only shrink. A restarted timer would have close to 10 s left again.
    static void verifyCountdownSince(const TForm1& form, const QElapsedTimer& since) {
        QVERIFY(form.Timer1->isActive());
        const qint64 bound = 10000 - since.elapsed() + 50;
        QVERIFY2(form.Timer1->remainingTime() <= bound,
                 qPrintable(QString("%1 ms left, at most %2 expected")
                                .arg(form.Timer1->remainingTime())
                                .arg(bound)));
    }

    // A found scan that starts the countdown, and a moment's wait after it.
    // Measured from the scan's end: the countdown starts when the lookup is
    // done, and a slow lookup (a loaded machine, a sanitized build) must not
    // count against it.
    QElapsedTimer foundScanStartingTheCountdown() {
        scan(fixture::milk);
        QElapsedTimer sinceCountdownStarted;
        sinceCountdownStarted.start();
        QTest::qWait(400);
        return sinceCountdownStarted;
    }

    void aSecondFoundScanDoesNotLengthenTheDisplay() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        scan(QString::fromUtf8(fixture::cyrillicCode)); // typed into Edit2 now
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб «Бородинский»"));
        verifyCountdownSince(form, firstScan);
        QCOMPARE(QApplication::focusWidget(), ui().Edit2);
    }

    void notFoundBringsThePromptBackAndLeavesTheTimerAlone() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        scan(fixture::sharedBarcode);
        verifyScanPageReady();
        verifyCountdownSince(form, firstScan);
        // The timer still elapses and resets the (unchanged) scan page.
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());

        scan(QString()); // Enter on an empty field looks up the empty code
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());
    }

    void theTimerBringsThePromptBack() {
        TForm1& form = openForm();
        scan(fixture::milk);
        type(ui().Edit2, "46000"); // a scan cut short by the timer
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(!form.DBCon.connected());
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
    }

    void charactersWithoutEnterBecomeTheStartOfTheNextCode() {
        openForm();
        type(ui().Edit1, "460000");
        QCOMPARE(ui().Edit1->text(), QStringLiteral("460000"));
        scan("0000028");
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000028"));
    }

    void aFailedConnectionShowsItsMessageAndTheNextScanWorks() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        useCatalogue(replaceLine(catalogue_->iniText(), "port", "3059"));
        MessageBoxWatcher box;
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.startsWith("Unable to complete network request to host "
                                     "\"127.0.0.1\".\n-Failed to establish a connection."),
                 qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(box.title, kiosk::applicationTitle());
        QVERIFY(!box.text.contains(QString::fromStdString(serverAccess().password)));
        // Page and timer as they were; the fields emptied for the next scan.
        QCOMPARE(page(), int(TForm1::ResultPage));
        verifyCountdownSince(form, firstScan);
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        QVERIFY(!form.DBCon.connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        useCatalogue(catalogue_->iniText()); // read afresh by the next scan
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
    }

    void aLookupErrorReachesTheDefaultHandlerAndTheNextScanWorks() {
        TForm1& form = openForm();
        useCatalogue(noTables_->iniText());
        MessageBoxWatcher box;
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains("Table unknown"), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, kiosk::applicationTitle());
        QCOMPARE(page(), int(TForm1::ScanPage));
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(form.DBCon.connected()); // left open until the next scan or the timer
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        useCatalogue(catalogue_->iniText());
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QVERIFY(!form.DBCon.connected());
    }

    void anUnreadableSettingsFileIsAnErrorForTheDefaultHandler() {
        TForm1& form = openForm();
        fs::remove(bin() / "dbConnection.ini");
        fs::create_directories(bin() / "dbConnection.ini"); // exists, cannot be read
        MessageBoxWatcher box;
        scan(fixture::milk);
        fs::remove_all(bin() / "dbConnection.ini");
        QCOMPARE(box.count, 1);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains("dbConnection.ini"), qPrintable(box.text));
        QCOMPARE(page(), int(TForm1::ScanPage));
        QVERIFY(!form.DBCon.connected());
    }

    void messageBoxTitleAndFullStop_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title") << "VelmarPriceChecker"
                               << "Velmarpricechecker";
        QTest::newRow("title with dots") << "VelmarPriceChecker.v2.exe"
                                         << "Velmarpricechecker";
        QTest::newRow("title Cyrillic") << "КИОСК.bin"
                                        << "Киоск";
    }
    void messageBoxTitleAndFullStop() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(kiosk::applicationTitle(input), expected);
    }

    void fullStopRule() {
        QCOMPARE(kiosk::withFullStop("Table unknown"), QStringLiteral("Table unknown."));
        QCOMPARE(kiosk::withFullStop("column 85"), QStringLiteral("column 85."));
        QCOMPARE(kiosk::withFullStop("done."), QStringLiteral("done."));
        QCOMPARE(kiosk::withFullStop("what?!"), QStringLiteral("what?!"));
        QCOMPARE(kiosk::withFullStop("(x)"), QStringLiteral("(x)"));
        QCOMPARE(kiosk::withFullStop("Ошибка"), QStringLiteral("Ошибка."));
        QCOMPARE(kiosk::withFullStop(""), QString());
    }
};

int main(int argc, char** argv) {
    ::setenv("LC_ALL", "C.UTF-8", 1); // fixed separators for the price texts
    QApplication application(argc, argv);
    kiosk::applyWindows10Style(application);
    KioskWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kiosk_window_tests.moc"
