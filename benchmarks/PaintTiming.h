#pragma once
// Timing a scan through a real window to the end of the frame it leads to.
#include "BenchmarkSupport.h"
#include "Unit1.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace bench {

// Notes when the last paint event ended: a frame is painted when the event
// loop has nothing more to paint.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool handled = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint) {
            lastPaintEnd = Clock::now();
            ++paints;
        }
        return handled;
    }
    Clock::time_point lastPaintEnd;
    long paints = 0;
};

// The benchmark's application, set in its main.
inline TimedApplication* application = nullptr;

// Runs the event loop until what is pending is painted.
inline void paintPending() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Puts the window over the others before its scan. Under X the server
// draws only what can be seen: a window beneath the others costs it nothing
// to draw, so each must be on top for its own scan, as the kiosk is in a
// shop. The raised window's expose is painted, and the server has drawn it,
// before timing.
inline void raiseForScan(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return; // offscreen draws every window whole, whatever lies over it
    window.raise();
    QGuiApplication::sync(); // the server has the raise and sent its expose
    paintPending();
    QGuiApplication::sync(); // and has drawn what was painted for it
}

struct ScanTime {
    double handled; // the Return's handler returned
    double painted; // the end of the frame it leads to
};

// From the Return, in ms.
inline ScanTime timeToPaint(QWidget* target) {
    paintPending();
    const long before = application->paints;
    const auto started = Clock::now();
    QTest::keyClick(target, Qt::Key_Return);
    const auto handled = Clock::now();
    // A lookup gone wrong shows a box; ten seconds is far beyond any scan here.
    for (const auto giveUp = started + std::chrono::seconds(10);
         application->paints == before && Clock::now() < giveUp;)
        QCoreApplication::processEvents();
    if (application->paints == before)
        throw std::runtime_error("nothing was painted after the Return");
    paintPending();
    return {std::chrono::duration<double, std::milli>(handled - started).count(),
            std::chrono::duration<double, std::milli>(application->lastPaintEnd - started).count()};
}

// One scan through the window from its scan page; ms to the painted result.
inline ScanTime kioskScan(TForm1& form, const std::string& code) {
    form.Timer1Timer(); // back to the scan page, as ten seconds after the last scan
    raiseForScan(form);
    QWidget* field = form.focusWidget();
    QTest::keyClicks(field, QString::fromStdString(code));
    const ScanTime ms = timeToPaint(field);
    if (form.ui->PageControl1->currentIndex() != TForm1::ResultPage)
        throw std::runtime_error("the kiosk did not find " + code);
    return ms;
}

} // namespace bench
