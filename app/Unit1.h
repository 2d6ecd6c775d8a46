#pragma once
// The kiosk's one window: its handlers read like the scan cycle they carry;
// every rule they follow lives in settings/ and catalogue/.
// The window keeps the names of its designer form on purpose (TForm1, Edit1,
// Edit2, DBCon, qItem, Timer1, Timer1Timer, PageControl1, TabSheet1/2,
// Label_price, label_name, ...; Unit1.ui holds the rest), so that the window,
// its .ui file and the shop's documentation share one vocabulary; names
// elsewhere follow the house style.
#include "KioskLog.h"
#include "ScanSpeech.h"
#include "WaitCursor.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/Connection.h"
#include "catalogue/Query.h"
#include "catalogue/ScanConnection.h"
#include "settings/DisplaySettings.h"
#include "settings/MemIniFile.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QIdentityProxyModel;
class QProcess;
class QLineEdit;
class QStandardItemModel;

namespace Ui {
class TForm1;
}

// The display settings, read by FormShow and kept for the life of the process.
extern std::int32_t ShowQuantity;
extern std::int32_t PriceType;
extern QString CurrencyName;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    enum Page { ScanPage = 0, ResultPage = 1 };

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    std::unique_ptr<Ui::TForm1> ui;

    // Non-visual members.
    catalogue::Connection DBCon;
    catalogue::Query qItem;
    kiosk::WaitCursor FDGUIxWaitCursor1;
    QStandardItemModel* FDMemTable1;
    QIdentityProxyModel* DataSource1;
    QTimer* Timer1;

    // The program that answers from the local copy, and asks the server
    // whether it answers again, in a process of its own: price-lookup beside
    // the kiosk.
    QString copyLookupProgram;
    // While the server is known to be down, scans go to the local copy at
    // once, and at each tick of this timer (a minute) a process asks the
    // server in the background; the first answer sends scans back to it.
    QTimer* ServerRetry;
    bool serverKnownDown() const { return serverDown_; }
    // What the kiosk says at each outcome, with speak=1.
    kiosk::ScanSpeech Speech;

public slots:
    void FormShow();
    void Edit1KeyPress(QLineEdit* sender, QChar key);
    void Timer1Timer();
    void ServerRetryTimer();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CopyAnswer {
        std::optional<catalogue::DisplayTexts> texts;
        std::size_t rows = 0;
        QString takenAt;  // when the copy was taken, for the page
        double price = 0; // the values behind the texts, for the spoken answer
        double itemVat = 0;
    };

    struct ScanAnswer {
        catalogue::ScannedCode scanned;     // the code as read where it entered
        catalogue::LookupOutcome lookup;    // the server's, when it answered
        std::optional<CopyAnswer> fromCopy; // the local copy's, when it answered instead
        const std::optional<catalogue::DisplayTexts>& texts() const {
            return fromCopy ? fromCopy->texts : lookup.texts;
        }
    };

    // The connect step: none when DBCon is open, else the client's message,
    // which the scan shows unless the local copy answers instead.
    std::optional<QString> ConnectToDatabase();
    void logConnectionNotes(const settings::MemIniFile& ini);
    void logStatementChoice(const catalogue::StatementChoice& choice);
    // The lookup's settings as FormShow read them, with the statement chosen
    // and the user's separators as they are now.
    catalogue::LookupSettings lookupSettings() const;
    bool localCopyNamed() const { return !display_.localCopy.empty(); }
    // Empty: after a code that finds nothing the prompt comes back at once.
    QString notFoundText() const { return QString::fromStdString(display_.notFoundText); }
    // The local copy's answer; none when there is no usable copy.
    std::optional<CopyAnswer> lookUpInLocalCopy(const QString& code);
    // The scan cycle: the answer, its log line, its page, its words, and
    // the connection closed unless it is kept open.
    void LookupBarcode(const QString& code);
    // The server's answer, or the local copy's where the server is known to
    // be down or fails to connect; none when neither answers (the scan has
    // then shown the connection box).
    std::optional<ScanAnswer> answerScan(const QString& code);
    // Connects and looks up under one hourglass: none when the server
    // answered (into `answer`), else the connection's failure.
    std::optional<QString> lookUpOnServer(const catalogue::ScannedCode& scanned,
                                          catalogue::LookupOutcome& answer);
    void logOutcome(const ScanAnswer& answer);
    // The price page, the not-found page, or the prompt again.
    void showAnswer(const ScanAnswer& answer);
    void sayAnswer(const ScanAnswer& answer);
    void closeAfterScan();
    void clearEntryFields();
    // The stock grid's columns, set up only where the panel is shown: sizing
    // the header's sections to their titles is a tenth of the start's work.
    void setUpStockGrid();
    // The found and the said-not-found ends of a scan: the result page with
    // the countdown that a later scan does not restart.
    void showResultPage();
    // Raises one page over the other and gives its field the keyboard.
    // Both pages stay shown: hiding one and showing the other worked every
    // layout of the window out again at each scan. So that what is out of
    // sight takes no keys (a scanner's Tab, the next scan), its fields lose
    // their focus policy until their page is up.
    void showPage(Page page);
    // Puts the result page beneath the scan page, once.
    void stackResultPage();
    // A name longer than its place is drawn smaller until the page holds it,
    // down to the smallest fitted size.
    void fitName();

    void serverUnreachable();
    void serverAnswers();

    QProcess* serverProbe_ = nullptr;
    bool serverDown_ = false;
    QFont priceFont_; // Label_price's designed font, for a price after a fitted text
    QFont nameFont_;  // label_name's designed font, for a name after a fitted one
    bool shown_ = false;
    bool notFoundShown_ = false; // the result page says "not found" (not_found_text)
    // The widgets of each page that take the keyboard, with their policies,
    // as the window is built (the pages gain no widgets later).
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> keyboardWidgets_;
    kiosk::ScanLog scanLog_;
    QElapsedTimer lastKeystroke_;    // the last character typed into Edit1 or Edit2
    QLineEdit* lastTyped_ = nullptr; // the field it went to
    kiosk::ChangedDiagnostics connectionNotes_;
    // config.ini as FormShow read it, for the life of the process.
    settings::DisplaySettings display_;
    // DBCon as each scan needs it, and the lookup's settings (barcode_first=auto's choice).
    catalogue::ScanConnection scans_{DBCon};
};

// Sizes the window to the whole primary screen without a border, also where
// no window manager runs, takes the keyboard focus, and keeps covering the
// screen when screens or resolutions change.
void showOnWholeScreen(TForm1& form);
