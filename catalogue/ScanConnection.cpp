/*
 * Holds what lasts from one scan to the next: the connection settings, the lookup settings and
 * whether a statement is still to be chosen. readSettingsIfChanged() or useSettings() must have
 * filled ini_ before connect(), which dereferences it; finishScan() ends the scan.
 */
#include "ScanConnection.h"

#include "ConnectionSetup.h"

namespace catalogue {

void ScanConnection::useDisplaySettings(const settings::DisplaySettings& display) {
    lookup_ = {.priceType = display.priceType,
               .currencyName = display.currencyName,
               .separators = {},
               .barcodeFirst = display.barcodeFirst != 0,
               .gs1Codes = display.gs1Codes != 0,
               .gs1Separator = display.gs1Separator,
               .prepared = false};
    chooseStatement_ = display.barcodeFirstAuto;
    // Must follow the assignment of lookup_, which resets prepared to false.
    keepConnection(display.keepConnection != 0);
}

void ScanConnection::keepConnection(bool keep) {
    keep_ = keep;
    lookup_.prepared = keep;
}

void ScanConnection::readSettingsFrom(std::filesystem::path file) {
    file_ = std::move(file);
    ini_.reset();
}

void ScanConnection::useSettings(settings::MemIniFile ini) {
    file_.clear();
    ini_.reset(); // MemIniFile is not assignable
    ini_.emplace(std::move(ini));
}

const settings::MemIniFile* ScanConnection::readSettingsIfChanged() {
    if (file_.empty() || (identity_.unchanged(file_) && ini_))
        return nullptr;
    // Emptied first: if reading the file throws, ini_ stays empty and the next call reads again.
    ini_.reset();
    ini_.emplace(file_);
    return &*ini_;
}

std::optional<StatementChoice> ScanConnection::connect() {
    connectForScan(connection_, *ini_, keep_);
    if (!chooseStatement_)
        return std::nullopt;
    StatementChoice choice = chooseStatement(connection_, lookup_.priceType);
    lookup_.barcodeFirst = choice.barcodeFirst;
    // Cleared only once a choice is made, so a throw above leaves the choice to the next connect.
    chooseStatement_ = false;
    return choice;
}

void ScanConnection::finishScan() {
    if (!keep_)
        connection_.close();
}

LookupSettings ScanConnection::lookupSettings(const NumberSeparators& separators) const {
    LookupSettings settings = lookup_;
    settings.separators = separators;
    return settings;
}

} // namespace catalogue
