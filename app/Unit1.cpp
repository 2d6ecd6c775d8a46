#include "Unit1.h"

#include "ErrorHandler.h"
#include "WholeScreen.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/DatabaseError.h"
#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsPaths.h"
#include "ui_Unit1.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QScreen>
#include <QStandardItemModel>

std::int32_t ShowQuantity = settings::display::showQuantityDefault;
std::int32_t PriceType = settings::display::priceTypeDefault;
QString CurrencyName;

namespace {

bool BarcodeFirst = false;     // config.ini's barcode_first, read with the other display settings
bool BarcodeFirstAuto = false; // barcode_first=auto: chosen at the first scan from the plan
bool BarcodeFirstChosen = false;
bool KeepConnection = false; // config.ini's keep_connection

constexpr int idleIntervalMs = 10000;

// The stock grid's columns: nothing fills them; the titles show.
struct GridColumn {
    const char* field;
    const char* title;
    int width;
    bool shown;
};
constexpr GridColumn gridColumns[] = {
    {"obj_id", "", 0, false},
    {"obj_name", "Расположение", 161, true},
    {"prct_name", "Вид цены", 142, true},
    {"prc_value", "Цена", 90, true},
    {"gd_quantity", "Остаток", 78, true},
};

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()),
      FDMemTable1(new QStandardItemModel(0, std::size(gridColumns), this)),
      DataSource1(new QIdentityProxyModel(this)), Timer1(new QTimer(this)) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);

    for (int i = 0; i < static_cast<int>(std::size(gridColumns)); ++i) {
        FDMemTable1->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(gridColumns[i].title));
        FDMemTable1->setHeaderData(i, Qt::Horizontal, Qt::AlignCenter, Qt::TextAlignmentRole);
    }
    DataSource1->setSourceModel(FDMemTable1);
    ui->DBGrid2->setModel(DataSource1);
    ui->DBGrid2->horizontalHeader()->setFont(ui->DBGrid2->font());
    ui->DBGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < static_cast<int>(std::size(gridColumns)); ++i) {
        ui->DBGrid2->setColumnHidden(i, !gridColumns[i].shown);
        if (gridColumns[i].shown)
            ui->DBGrid2->setColumnWidth(i, gridColumns[i].width);
    }

    ui->Edit1->installEventFilter(this);
    ui->Edit2->installEventFilter(this);
    kiosk::setMessageHost(this);
    Timer1->setTimerType(Qt::PreciseTimer); // ten seconds, not ten give or take half a second
    Timer1->setInterval(idleIntervalMs);
    connect(Timer1, &QTimer::timeout, this,
            [this] { kiosk::guardedHandler([this] { Timer1Timer(); }); });
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        kiosk::guardedHandler([this] { FormShow(); });
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == ui->Edit1 || watched == ui->Edit2)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* field = static_cast<QLineEdit*>(watched);
            kiosk::guardedHandler([&] { Edit1KeyPress(field, QChar(u'\r')); });
        }
    }
    return false; // the key goes on to the field's own handling
}

void TForm1::FormShow() {
    const auto [display, report] = settings::readDisplaySettingsWithReport(
        settings::settingsFolder() / settings::configIniName);
    kiosk::logSettingsInEffect(report);
    kiosk::logDiagnostics(report);
    kiosk::logConnectionSettings(settings::settingsFolder() / settings::dbConnectionIniName,
                                 connectionNotes_);
    ShowQuantity = display.showQuantity;
    PriceType = display.priceType;
    CurrencyName = QString::fromStdString(display.currencyName);
    BarcodeFirst = display.barcodeFirst != 0;
    BarcodeFirstAuto = display.barcodeFirstAuto;
    BarcodeFirstChosen = false;
    KeepConnection = display.keepConnection != 0;

    ui->Edit1->setFixedSize(1, 1);
    ui->Edit2->setFixedSize(1, 1);
    ui->Panel2->setVisible(settings::stockPanelVisible(ShowQuantity));
    ui->PageControl1->setCurrentIndex(ScanPage);
    ui->Edit1->setFocus();
    ui->label_main->setText(QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
    Timer1->stop();
    Timer1->setInterval(idleIntervalMs);
}

void TForm1::Edit1KeyPress(QLineEdit* sender, QChar key) {
    if (key == QChar(u'\r'))
        LookupBarcode(sender->text());
}

bool TForm1::ConnectToDatabase() {
    // Outside the guard: a file that exists but cannot be read is an error
    // for the default handler, not a connection failure.
    const auto path = settings::settingsFolder() / settings::dbConnectionIniName;
    if (const bool same = connectionFile_.unchanged(path); !same || !connectionIni_) {
        connectionIni_.reset();
        connectionIni_.emplace(path);
        settings::SettingsReport notes = settings::connectionSettingsReport(*connectionIni_);
        notes.file = path;
        connectionNotes_.log(notes);
    }
    const settings::MemIniFile& ini = *connectionIni_;
    try {
        kiosk::WaitCursor::Guard busy;
        catalogue::connectForScan(DBCon, ini, KeepConnection);
        if (BarcodeFirstAuto && !BarcodeFirstChosen) {
            const catalogue::StatementChoice choice = catalogue::chooseStatement(DBCon, PriceType);
            BarcodeFirst = choice.barcodeFirst;
            BarcodeFirstChosen = true;
            qCInfo(kioskSettings).noquote()
                << "barcode_first=auto:"
                << (BarcodeFirst ? "the barcode-first statement" : "the original statement")
                << "for the plan" << kiosk::oneLine(QString::fromStdString(choice.plan));
        }
        return true;
    } catch (const catalogue::DatabaseError& error) {
        scanLog_.finish(kiosk::ScanOutcome::ConnectionFailed);
        kiosk::showMessage(QString::fromUtf8(error.what()));
        return false;
    }
}

void TForm1::LookupBarcode(const QString& code) {
    scanLog_.start(code);
    std::optional<catalogue::DisplayTexts> texts;
    std::string notFoundReason;
    try {
        if (!ConnectToDatabase()) {
            clearEntryFields(); // the next scan must not be glued to this one
            return;
        }
        kiosk::WaitCursor::Guard busy;
        texts = catalogue::lookupBarcode(qItem, DBCon,
                                         {PriceType, CurrencyName.toStdString(),
                                          catalogue::separatorsFromUserLocale(), BarcodeFirst,
                                          KeepConnection},
                                         code.toStdString(), &notFoundReason);
    } catch (...) {
        scanLog_.finish(kiosk::ScanOutcome::Failed);
        clearEntryFields();
        throw;
    }
    scanLog_.finish(texts ? kiosk::ScanOutcome::Found : kiosk::ScanOutcome::NotFound,
                    qItem.recordCount(), QString::fromStdString(notFoundReason));

    if (texts) {
        ui->Label_price->setText(QString::fromStdString(texts->price));
        ui->label_name->setText(QString::fromStdString(texts->name));
        ui->label_barcode->setText(QString::fromStdString(texts->barcode));
        ui->Label_vat->setText(QString::fromStdString(texts->vat));
        ui->PageControl1->setCurrentIndex(ResultPage);
        ui->Edit2->setFocus();
        clearEntryFields();
        if (!Timer1->isActive()) // switching on a running timer must not restart it
            Timer1->start();
        repaint(); // the shopper sees the price while the connection closes
    } else {
        ui->PageControl1->setCurrentIndex(ScanPage);
        ui->Edit1->setFocus();
        clearEntryFields();
    }
    if (!KeepConnection)
        DBCon.close();
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    ui->PageControl1->setCurrentIndex(ScanPage);
    ui->Edit1->setFocus();
    clearEntryFields();
    if (!KeepConnection)
        DBCon.close();
}

void TForm1::clearEntryFields() {
    // setText, not clear(): clear() is undoable and would keep every code
    // typed in the field's undo history for the life of the process.
    ui->Edit2->setText(QString());
    ui->Edit1->setText(QString());
}

void showOnWholeScreen(TForm1& form) {
    auto* wholeScreen = form.findChild<kiosk::WholeScreen*>();
    if (wholeScreen == nullptr)
        wholeScreen = new kiosk::WholeScreen(form);
    wholeScreen->cover();
}
