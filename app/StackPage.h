#pragma once
#include <QLayout>
#include <QWidget>

namespace kiosk {

// A page of the window's page stack. A stack shows its first page as the
// page is added, while the window is still being built and not yet of its
// size; the page's layout would be worked out then, texts and fonts and
// all, at a size it will never have. Shown while its window is not, it is
// left for the window's own showing to lay out, once, at the right size.
class StackPage : public QWidget {
public:
    using QWidget::QWidget;

    void setVisible(bool visible) override {
        QLayout* const own = layout();
        if (!visible || own == nullptr || window()->isVisible() || !own->isEnabled()) {
            QWidget::setVisible(visible);
            return;
        }
        own->setEnabled(false);
        QWidget::setVisible(true);
        own->setEnabled(true);
    }
};

} // namespace kiosk
