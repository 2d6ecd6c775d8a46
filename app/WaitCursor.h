#pragma once
#include <QApplication>

namespace kiosk {

// Shows the hourglass for as long as a returned guard lives.
class WaitCursor {
public:
    class Guard {
    public:
        Guard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { QApplication::restoreOverrideCursor(); }
    };
};

} // namespace kiosk
