#pragma once
// Where the admin's log goes besides Qt's own output. On Linux nothing more:
// standard error is the journal under the service. On Windows a window
// program has no console and nobody keeps its standard error, so every line
// also goes to the Application event log, source "VelmarPriceChecker",
// where Windows admins look (Event Viewer, Get-WinEvent).
namespace kiosk {

// Call once, early in main.
void sendLogToSystem();

} // namespace kiosk
