#pragma once
// Runs a function once the application's first frame has been painted and
// flushed: the first paint event queues the call, which runs when the frame
// is done. For what the first screen does not need, and for timing the start
// against a bare Qt program that does the same; header-only, so that such a
// program links nothing else of ours.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace kiosk {

class AfterFirstFrame : public QObject {
public:
    explicit AfterFirstFrame(std::function<void()> then) : then_(std::move(then)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    // The clock the start is timed on, as a starting program reads it.
    static std::int64_t monotonicNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            QTimer::singleShot(0, this, [this] {
                QCoreApplication::instance()->removeEventFilter(this);
                then_();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
    bool queued_ = false;
};

} // namespace kiosk
