// The floor for the kiosk's start: a bare full-screen label with the scan
// prompt in the prompt's size, nothing else. It says when its first frame was
// painted exactly as the kiosk does (kiosk.screen at debug level).
#include "FirstFrame.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const kiosk::AfterFirstFrame firstFrame([] {
        std::fprintf(stderr, "first frame painted at %lld ns of the monotonic clock\n",
                     static_cast<long long>(kiosk::AfterFirstFrame::monotonicNs()));
    });
    QLabel label(QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
    label.setAlignment(Qt::AlignCenter);
    label.setWordWrap(true);
    QFont font = label.font();
    font.setPointSize(32);
    label.setFont(font);
    // Where no window manager runs, full screen is only a hint: the size is set, as the kiosk does.
    label.setGeometry(QGuiApplication::primaryScreen()->geometry());
    label.showFullScreen();
    return application.exec();
}
