#pragma once
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>

class QWidget;

namespace kiosk {

// Keeps a window covering the whole primary screen without a border, also
// where no window manager runs: at start, and again whenever a screen is
// added or removed, another becomes the primary or its resolution changes.
class WholeScreen : public QObject {
    Q_OBJECT
public:
    explicit WholeScreen(QWidget& window);
    void cover();

private:
    void watch(QScreen* screen);

    QWidget& window_;
    QMetaObject::Connection geometryChanged_;
    QPointer<QScreen> covered_;
    QRect coveredArea_;
};

} // namespace kiosk
