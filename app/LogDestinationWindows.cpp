#include "LogDestination.h"

#include <QString>
#include <QtGlobal>

#include <windows.h>

namespace kiosk {
namespace {

HANDLE eventSource = nullptr;
QtMessageHandler qtOwnHandler = nullptr;

WORD eventType(QtMsgType type) {
    switch (type) {
    case QtWarningMsg:
        return EVENTLOG_WARNING_TYPE;
    case QtCriticalMsg:
    case QtFatalMsg:
        return EVENTLOG_ERROR_TYPE;
    default:
        return EVENTLOG_INFORMATION_TYPE;
    }
}

void toEventLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The source is not registered by an installer: Event Viewer then shows
    // the line under a note that it has no description of its own.
    const std::wstring line = qFormatLogMessage(type, context, message).toStdWString();
    const wchar_t* strings[] = {line.c_str()};
    ::ReportEventW(eventSource, eventType(type), 0, 0, nullptr, 1, 0, strings, nullptr);
    if (qtOwnHandler)
        qtOwnHandler(type, context, message);
}

} // namespace

void sendLogToSystem() {
    eventSource = ::RegisterEventSourceW(nullptr, L"VelmarPriceChecker");
    if (eventSource != nullptr)
        qtOwnHandler = qInstallMessageHandler(toEventLog);
}

} // namespace kiosk
