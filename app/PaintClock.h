#pragma once
// When a frame has been painted, as the shopper would see it: the end of the
// last widget paint of the next frame, on the monotonic clock. For measuring
// the start and a scan against bare Qt programs that use the same clock the
// same way; header-only, so that such a program links nothing of ours.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace kiosk {

class PaintClock : public QObject {
public:
    using Report = std::function<void(std::int64_t paintedNs)>;

    // Reports once, for the next frame painted anywhere in the application.
    explicit PaintClock(QObject* parent = nullptr) : QObject(parent) {}

    void arm(Report report) {
        report_ = std::move(report);
        framePainted_ = false;
        QCoreApplication::instance()->installEventFilter(this);
    }

    static std::int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !report_)
            return false;
        // The widget paints here and now, so that its end can be read.
        watched->event(event);
        lastPaintEndNs_ = nowNs();
        if (!framePainted_) {
            framePainted_ = true;
            // Queued: it runs once the whole frame is painted and flushed.
            QTimer::singleShot(0, this, [this] {
                QCoreApplication::instance()->removeEventFilter(this);
                Report report = std::move(report_);
                report_ = nullptr;
                report(lastPaintEndNs_);
            });
        }
        return true;
    }

private:
    Report report_;
    bool framePainted_ = false;
    std::int64_t lastPaintEndNs_ = 0;
};

} // namespace kiosk
