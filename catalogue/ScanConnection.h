#pragma once
// The connection of the scans, as the kiosk and price-lookup make it:
// dbConnection.ini read again only when it may have changed, the connect
// with keep_connection, barcode_first=auto chosen at the first connect, and
// the lookup's settings from config.ini.
#include "BarcodeLookup.h"
#include "Connection.h"
#include "settings/DisplaySettings.h"
#include "settings/FileBytes.h"
#include "settings/MemIniFile.h"

#include <filesystem>
#include <optional>

namespace catalogue {

class ScanConnection {
public:
    // `connection` is the caller's and outlives this object.
    explicit ScanConnection(Connection& connection) : connection_(connection) {}

    // config.ini's lookup keys, keep_connection among them; barcode_first=auto
    // is chosen again at the next connect.
    void useDisplaySettings(const settings::DisplaySettings& display);
    // keep_connection as a caller decides it: kept, the attachment stays open
    // between scans and the statement is prepared once on it.
    void keepConnection(bool keep);
    bool keepsConnection() const { return keep_; }
    // True until barcode_first=auto has been chosen.
    bool choosesStatement() const { return chooseStatement_; }

    // Connection settings read from this file, again whenever it may have changed.
    void readSettingsFrom(std::filesystem::path file);
    // Connection settings fixed for the life of this object (the local copy's).
    void useSettings(settings::MemIniFile ini);
    const std::filesystem::path& settingsFile() const { return file_; }
    // Reads the file again when it may have changed; the settings read, or
    // none when they stay as they were. Throws SettingsError.
    const settings::MemIniFile* readSettingsIfChanged();

    // Makes the connection ready for a scan with the settings as last read
    // (see connectForScan). With barcode_first=auto not yet chosen, chooses
    // and returns the choice. Throws DatabaseError.
    std::optional<StatementChoice> connect();
    // Closes the connection unless it is kept between scans.
    void finishScan();

    // The lookup's settings with the statement in effect and these separators.
    LookupSettings lookupSettings(const NumberSeparators& separators) const;

private:
    Connection& connection_;
    LookupSettings lookup_;
    bool keep_ = false;
    bool chooseStatement_ = false;
    std::filesystem::path file_; // empty with fixed settings
    settings::FileIdentity identity_;
    std::optional<settings::MemIniFile> ini_;
};

} // namespace catalogue
