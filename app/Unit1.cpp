#include "Unit1.h"

#include "ErrorHandler.h"
#include "FittingText.h"
#include "Fonts.h"
#include "PngImage.h"
#include "WholeScreen.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ScannedCode.h"
#include "catalogue/client/DatabaseError.h"
#include "platform/UserSeparators.h"
#include "settings/ConnectionSettings.h"
#include "settings/DisplaySettings.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsPaths.h"
#include "ui_Unit1.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStackedLayout>
#include <QStandardItemModel>

std::int32_t ShowQuantity = settings::display::showQuantityDefault;
std::int32_t PriceType = settings::display::priceTypeDefault;
QString CurrencyName;

namespace {

// The local copy's lookup runs as its own process: a damaged copy can make
// the database engine hang or crash, and must take only that process with
// it. Its statement has the command time-out of 10 s; start-up and the
// checks of the copy take well under a second more.
constexpr int copyLookupBoundMs = 12000;
// How often the server is asked again while it is known to be down.
constexpr int serverRetryIntervalMs = 60000;

// "14:05" for a copy taken today, "14.12 23:05" for one taken another day.
QString copyTakenText(const QString& utc) {
    const QDateTime taken = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
    return taken.date() == QDate::currentDate() ? taken.toString(QStringLiteral("HH:mm"))
                                                : taken.toString(QStringLiteral("dd.MM HH:mm"));
}
constexpr int idleIntervalMs = 10000;
// A field that took a keystroke this recently is in the middle of a code: a
// scanner types one in a few tens of milliseconds, a few apart.
constexpr qint64 typingGraceMs = 200;
// A text too long for its place (the not-found text where the price
// stands, a product's name) shrinks to fit, down to this.
constexpr int smallestFittedPointSize = 12;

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
      DataSource1(new QIdentityProxyModel(this)), Timer1(new QTimer(this)),
      ServerRetry(new QTimer(this)) {
    scans_.readSettingsFrom(settings::settingsFolder() / settings::dbConnectionIniName);
    setWindowFlag(Qt::FramelessWindowHint); // before the children: changing it reparents them all
    ui->setupUi(this);
    kiosk::useStandInFonts(*this);
    // The result page joins the stack once the scan page has been painted:
    // a stack sizes itself by every page in it, hidden or not, and the start
    // would lay the result page out and load its fonts before its first frame.
    ui->PageControl1->removeWidget(ui->TabSheet2);
    // A filter on the scan page, not a kiosk::AfterFirstFrame held by the
    // window: that app-wide filter made LeakSanitizer's tracer crash at exit.
    ui->TabSheet1->installEventFilter(this);
    static_cast<QStackedLayout*>(ui->PageControl1->layout())
        ->setStackingMode(QStackedLayout::StackAll);
    for (QWidget* page : {ui->TabSheet1, ui->TabSheet2}) {
        page->setAutoFillBackground(true); // the raised page covers the other
        for (QWidget* widget : page->findChildren<QWidget*>())
            if (widget->focusPolicy() != Qt::NoFocus)
                keyboardWidgets_.emplace_back(widget, widget->focusPolicy());
    }
    showPage(ScanPage);
    ui->Image1->setPixmap(QPixmap::fromImage(kiosk::pngResource(QStringLiteral(":/logo.png"))));
    priceFont_ = ui->Label_price->font();
    nameFont_ = ui->label_name->font();
    copyLookupProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/price-lookup");

    ui->Edit1->installEventFilter(this);
    ui->Edit2->installEventFilter(this);
    kiosk::setMessageHost(this);
    Timer1->setTimerType(Qt::PreciseTimer); // ten seconds, not ten give or take half a second
    Timer1->setInterval(idleIntervalMs);
    connect(Timer1, &QTimer::timeout, this,
            [this] { kiosk::guardedHandler([this] { Timer1Timer(); }); });
    ServerRetry->setInterval(serverRetryIntervalMs);
    connect(ServerRetry, &QTimer::timeout, this,
            [this] { kiosk::guardedHandler([this] { ServerRetryTimer(); }); });
}

TForm1::~TForm1() = default;

void TForm1::setUpStockGrid() {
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
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        kiosk::guardedHandler([this] { FormShow(); });
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == ui->TabSheet1) {
        ui->TabSheet1->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { stackResultPage(); }); // after this frame
        return false;
    }
    if (event->type() == QEvent::KeyPress && (watched == ui->Edit1 || watched == ui->Edit2)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* field = static_cast<QLineEdit*>(watched);
            kiosk::guardedHandler([&] { Edit1KeyPress(field, QChar(u'\r')); });
        } else if (!key->text().isEmpty()) {
            lastKeystroke_.start();
            lastTyped_ = static_cast<QLineEdit*>(watched);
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
    display_ = display;
    scans_.useDisplaySettings(display);
    Speech.configure(display.speak != 0,
                     {display.speechVoice, settings::speechVolumeInRange(display.speechVolume)},
                     display.currencyName);

    ui->Edit1->setFixedSize(1, 1);
    ui->Edit2->setFixedSize(1, 1);
    const bool stockPanel = settings::stockPanelVisible(ShowQuantity);
    if (stockPanel)
        setUpStockGrid();
    ui->Panel2->setVisible(stockPanel);
    showPage(ScanPage);
    ui->label_main->setText(QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
    Timer1->stop();
    Timer1->setInterval(idleIntervalMs);
}

void TForm1::Edit1KeyPress(QLineEdit* sender, QChar key) {
    if (key == QChar(u'\r'))
        LookupBarcode(sender->text());
}

std::optional<QString> TForm1::ConnectToDatabase() {
    // Outside the guard: a file that exists but cannot be read is an error
    // for the default handler, not a connection failure.
    if (const settings::MemIniFile* reread = scans_.readSettingsIfChanged())
        logConnectionNotes(*reread);
    try {
        if (const std::optional<catalogue::StatementChoice> choice = scans_.connect())
            logStatementChoice(*choice);
        return std::nullopt;
    } catch (const catalogue::DatabaseError& error) {
        return QString::fromUtf8(error.what());
    }
}

void TForm1::logConnectionNotes(const settings::MemIniFile& ini) {
    settings::SettingsReport notes = settings::connectionSettingsReport(ini);
    notes.file = scans_.settingsFile();
    connectionNotes_.log(notes);
}

void TForm1::logStatementChoice(const catalogue::StatementChoice& choice) {
    qCInfo(kioskSettings).noquote()
        << "barcode_first=auto:"
        << (choice.barcodeFirst ? "the barcode-first statement" : "the original statement")
        << "for the plan" << kiosk::oneLine(QString::fromStdString(choice.plan));
}

catalogue::LookupSettings TForm1::lookupSettings() const {
    return scans_.lookupSettings(platform::separatorsFromUserLocale());
}

std::optional<TForm1::CopyAnswer> TForm1::lookUpInLocalCopy(const QString& code) {
    kiosk::WaitCursor::Guard busy;
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(copyLookupProgram, {QStringLiteral("--settings"),
                                    QString::fromStdString(settings::settingsFolder().string()),
                                    QStringLiteral("--offline"), QStringLiteral("--json"),
                                    QStringLiteral("--"), code});
    if (!child.waitForFinished(copyLookupBoundMs)) {
        if (child.error() == QProcess::FailedToStart) {
            qCWarning(kioskScan).noquote() << "local copy not used:" << copyLookupProgram
                                           << "could not be started:" << child.errorString();
            return std::nullopt;
        }
        child.kill();
        child.waitForFinished(1000);
        qCWarning(kioskScan, "local copy: no answer within %d ms", copyLookupBoundMs);
        return std::nullopt;
    }
    const QJsonObject line = QJsonDocument::fromJson(child.readAllStandardOutput()).object();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !line.contains(QStringLiteral("found"))) {
        qCWarning(kioskScan).noquote()
            << "local copy not used:"
            << kiosk::oneLine(line.value(QStringLiteral("error"))
                                  .toString(child.exitStatus() == QProcess::NormalExit
                                                ? QStringLiteral("no answer")
                                                : QStringLiteral("the lookup crashed")));
        return std::nullopt;
    }
    CopyAnswer answer;
    answer.takenAt = copyTakenText(line.value(QStringLiteral("copy_taken_at")).toString());
    answer.rows = static_cast<std::size_t>(line.value(QStringLiteral("rows")).toInteger(1));
    if (line.value(QStringLiteral("found")).toBool())
        answer.texts =
            catalogue::DisplayTexts{line.value(QStringLiteral("price")).toString().toStdString(),
                                    line.value(QStringLiteral("name")).toString().toStdString(),
                                    line.value(QStringLiteral("barcode")).toString().toStdString(),
                                    line.value(QStringLiteral("vat")).toString().toStdString()};
    answer.price = line.value(QStringLiteral("prc_value")).toDouble();
    answer.itemVat = line.value(QStringLiteral("itm_vat")).toDouble(); // null: 0, as on the page
    return answer;
}

void TForm1::LookupBarcode(const QString& code) {
    scanLog_.start(code);
    Speech.scanStarted();
    const std::optional<ScanAnswer> answer = answerScan(code);
    if (!answer)
        return; // neither the server nor a local copy answered: the box has been shown
    logOutcome(*answer);
    showAnswer(*answer);
    sayAnswer(*answer);
    if (!scans_.keepsConnection())
        closeAfterScan();
}

std::optional<TForm1::ScanAnswer> TForm1::answerScan(const QString& code) {
    ScanAnswer answer;
    try {
        // The price's separators play no part in reading the code; the
        // lookup reads them when the server answers.
        answer.scanned = catalogue::readScan(code.toStdString(), scans_.lookupSettings({}));
        bool copyTried = false;
        if (localCopyNamed() && serverDown_) {
            answer.fromCopy = lookUpInLocalCopy(code); // at once: the server is known to be down
            if (answer.fromCopy)
                return answer;
            copyTried = true;
        }
        const std::optional<QString> failure = lookUpOnServer(answer.scanned, answer.lookup);
        if (!failure)
            return answer;
        scanLog_.connectionFailed();
        serverUnreachable();
        if (localCopyNamed() && !copyTried)
            answer.fromCopy = lookUpInLocalCopy(code);
        if (answer.fromCopy)
            return answer;
        // No usable copy: the box, as always.
        scanLog_.finish(kiosk::ScanOutcome::ConnectionFailed);
        Speech.failed(speech::Failure::NoConnection);
        kiosk::showMessage(*failure);
        clearEntryFields(); // the next scan must not be glued to this one
        return std::nullopt;
    } catch (...) {
        scanLog_.finish(kiosk::ScanOutcome::Failed);
        Speech.failed(speech::Failure::LookupFailed);
        clearEntryFields();
        throw;
    }
}

std::optional<QString> TForm1::lookUpOnServer(const catalogue::ScannedCode& scanned,
                                              catalogue::LookupOutcome& answer) {
    // One hourglass for the connect and the lookup: each change of the
    // cursor is a round of work for the display.
    kiosk::WaitCursor::Guard busy;
    if (std::optional<QString> failure = ConnectToDatabase())
        return failure;
    serverAnswers();
    try {
        answer = catalogue::lookupCode(qItem, DBCon, lookupSettings(), scanned);
        return std::nullopt;
    } catch (const catalogue::ConnectionFailure& error) {
        // A kept link found dead, and no new one: this scan's connection
        // failed, as if it had connected afresh.
        return QString::fromUtf8(error.what());
    }
}

void TForm1::logOutcome(const ScanAnswer& answer) {
    // The scan's outcome, decided here and nowhere else.
    if (answer.fromCopy)
        scanLog_.finish(answer.fromCopy->texts ? kiosk::ScanOutcome::FoundInCopy
                                               : kiosk::ScanOutcome::NotFoundInCopy,
                        answer.fromCopy->rows);
    else
        scanLog_.finish(
            answer.lookup.texts ? kiosk::ScanOutcome::Found : kiosk::ScanOutcome::NotFound,
            answer.lookup.forms.front().rows, QString::fromStdString(answer.lookup.notFoundReason));
}

void TForm1::showAnswer(const ScanAnswer& answer) {
    ui->label_copy->setVisible(answer.fromCopy.has_value());
    if (answer.fromCopy)
        ui->label_copy->setText(QStringLiteral("Цены из копии каталога от ") +
                                answer.fromCopy->takenAt);
    if (const std::optional<catalogue::DisplayTexts>& texts = answer.texts()) {
        if (notFoundShown_)
            Timer1->stop(); // a price after "not found" gets its full ten seconds
        notFoundShown_ = false;
        ui->Label_price->setFont(priceFont_);
        ui->Label_price->setText(QString::fromStdString(texts->price));
        ui->label_name->setFont(nameFont_);
        ui->label_name->setText(QString::fromStdString(texts->name));
        ui->label_barcode->setText(QString::fromStdString(texts->barcode));
        ui->Label_vat->setText(QString::fromStdString(texts->vat));
        showResultPage();
        fitName();
    } else if (!notFoundText().isEmpty()) {
        // Said on the result page, never in a box: the next scan's Enter
        // must start the next lookup, not close a box.
        ui->Label_price->setText(notFoundText());
        ui->label_name->setText(QString());
        // With gs1_codes the GTIN, never a marking code's crypto tail.
        ui->label_barcode->setText(
            QString::fromStdString(catalogue::barcodeText(answer.scanned.shown)));
        ui->Label_vat->setText(QString());
        showResultPage();
        notFoundShown_ = true;
        ui->TabSheet2->layout()->activate(); // the label's size, for the fit
        ui->Label_price->setFont(kiosk::fittingFont(priceFont_, notFoundText(),
                                                    ui->Label_price->contentsRect().size(),
                                                    smallestFittedPointSize));
    } else {
        showPage(ScanPage);
        clearEntryFields();
    }
}

void TForm1::sayAnswer(const ScanAnswer& answer) {
    if (Speech.voice() == nullptr)
        return;
    const bool fromCopy = answer.fromCopy.has_value();
    if (const std::optional<catalogue::DisplayTexts>& texts = answer.texts())
        Speech.found(fromCopy ? answer.fromCopy->price : qItem.asDouble(0, "PRC_VALUE"),
                     fromCopy ? answer.fromCopy->itemVat : qItem.asDouble(0, "itm_vat"),
                     texts->name, fromCopy);
    else
        Speech.notFound(notFoundText(), fromCopy);
}

void TForm1::closeAfterScan() {
    if (ui->PageControl1->currentIndex() == ResultPage)
        // Painted now, the shopper sees the answer while the connection
        // closes. The page's pending layout and updates go first: painted
        // before them, the page was painted a second time after the detach.
        QCoreApplication::sendPostedEvents();
    DBCon.close();
}

void TForm1::serverUnreachable() {
    if (!localCopyNamed())
        return;
    serverDown_ = true;
    if (!ServerRetry->isActive())
        ServerRetry->start();
}

void TForm1::serverAnswers() {
    serverDown_ = false;
    ServerRetry->stop();
}

void TForm1::ServerRetryTimer() {
    if (serverProbe_ != nullptr)
        return; // the last one is still waiting, within its connect bound
    serverProbe_ = new QProcess(this);
    connect(serverProbe_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus how) {
        if (how == QProcess::NormalExit && code == 0 && serverDown_) {
            qCInfo(kioskScan, "the server answers again: scans go to it");
            serverAnswers();
        }
        serverProbe_->deleteLater();
        serverProbe_ = nullptr;
    });
    serverProbe_->start(copyLookupProgram,
                        {QStringLiteral("--settings"),
                         QString::fromStdString(settings::settingsFolder().string()),
                         QStringLiteral("--connect-only")});
}

void TForm1::stackResultPage() {
    if (ui->PageControl1->indexOf(ui->TabSheet2) >= 0)
        return;
    ui->PageControl1->insertWidget(ResultPage, ui->TabSheet2); // beneath the scan page
    // Its place first: shown elsewhere, it would be laid out there, then again.
    ui->TabSheet2->setGeometry(ui->PageControl1->rect());
    ui->TabSheet2->show();
}

void TForm1::showPage(Page page) {
    if (page == ResultPage)
        stackResultPage(); // a scan before the first frame
    // The raised page's fields first, so that the switch can hand one the focus.
    const QWidget* raised = ui->PageControl1->widget(page);
    for (const auto& [widget, policy] : keyboardWidgets_)
        widget->setFocusPolicy(raised->isAncestorOf(widget) ? policy : Qt::NoFocus);
    ui->PageControl1->setCurrentIndex(page);
    (page == ScanPage ? ui->Edit1 : ui->Edit2)->setFocus();
}

void TForm1::showResultPage() {
    showPage(ResultPage);
    clearEntryFields();
    if (!Timer1->isActive()) // switching on a running timer must not restart it
        Timer1->start();
}

void TForm1::fitName() {
    // The whole page is asked, not the name's label: a name taller than its
    // place takes room from the panels above and below it before it is cut.
    QWidget* page = ui->TabSheet2;
    const auto fits = [page] {
        return page->layout()->totalHeightForWidth(page->width()) <= page->height();
    };
    if (fits())
        return;
    QFont smaller = nameFont_;
    for (int size = nameFont_.pointSize() - 2; size >= smallestFittedPointSize; size -= 2) {
        smaller.setPointSize(size);
        ui->label_name->setFont(smaller);
        if (fits())
            return;
    }
}

void TForm1::Timer1Timer() {
    Timer1->stop();
    notFoundShown_ = false;
    // A code being typed right now is the next scan, not a leftover: emptied,
    // the rest of it would arrive as a shorter code and find nothing.
    const bool typing = lastKeystroke_.isValid() && lastKeystroke_.elapsed() < typingGraceMs;
    const QString typed = typing ? lastTyped_->text() : QString();
    showPage(ScanPage);
    clearEntryFields();
    if (typing)
        ui->Edit1->setText(typed); // the rest follows it into Edit1
    scans_.finishScan();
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
