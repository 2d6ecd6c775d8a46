#pragma once
// The kiosk's one window: its handlers read like the scan cycle they carry;
// every rule they follow lives in settings/ and catalogue/.
#include "KioskLog.h"
#include "WaitCursor.h"
#include "catalogue/Connection.h"
#include "catalogue/Query.h"
#include "settings/FileBytes.h"
#include "settings/MemIniFile.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QIdentityProxyModel;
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

public slots:
    void FormShow();
    void Edit1KeyPress(QLineEdit* sender, QChar key);
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ConnectToDatabase();
    void LookupBarcode(const QString& code);
    void clearEntryFields();

    bool shown_ = false;
    kiosk::ScanLog scanLog_;
    kiosk::ChangedDiagnostics connectionNotes_;
    // dbConnection.ini as last read, read again only when it may have changed.
    settings::FileIdentity connectionFile_;
    std::optional<settings::MemIniFile> connectionIni_;
};

// Sizes the window to the whole primary screen without a border, also where
// no window manager runs, takes the keyboard focus, and keeps covering the
// screen when screens or resolutions change.
void showOnWholeScreen(TForm1& form);
