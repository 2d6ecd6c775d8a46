#include "InWindowBox.h"

#include "MessageText.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kiosk {
namespace {

// Keeps input inside the panel for as long as it lives, as a modal window
// would: keys aimed elsewhere go to the box, clicks elsewhere are dropped.
// Remembers which widget outside the panel should have the keyboard after it.
class PanelModality : public QObject {
public:
    PanelModality(QWidget& host, QWidget& panel, QMessageBox& box)
        : panel_(panel), box_(box), focusAfter_(host.focusWidget()) {
        qApp->installEventFilter(this);
        // Closing hands the focus on to some widget: that is not a choice to keep.
        connect(&box, &QMessageBox::buttonClicked, this, [this] { tracking_ = false; });
    }
    ~PanelModality() override { qApp->removeEventFilter(this); }
    QWidget* focusAfter() const { return focusAfter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget == &panel_ || panel_.isAncestorOf(widget) || redirecting_)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // A handler beneath the box (the idle timer) moved the focus:
            // that is where it goes when the box closes; the box keeps it now,
            // with the focus frame on its button that says Enter closes it.
            if (tracking_) {
                focusAfter_ = widget;
                if (QWidget* button = box_.defaultButton(); button && box_.isVisible())
                    QTimer::singleShot(0, button,
                                       [button] { button->setFocus(Qt::OtherFocusReason); });
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // Once the box has closed (the release of the Enter that closed
            // it), keys are the kiosk's again.
            if (!box_.isVisible())
                return false;
            QWidget* target = box_.defaultButton();
            if (target == nullptr)
                target = &box_;
            if (!target->hasFocus())
                target->setFocus(Qt::OtherFocusReason);
            if (event->type() != QEvent::ShortcutOverride) {
                redirecting_ = true;
                QCoreApplication::sendEvent(target, event);
                redirecting_ = false;
            }
            event->accept(); // handled: not to be offered to the page's widgets
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    QWidget& panel_;
    QMessageBox& box_;
    QPointer<QWidget> focusAfter_;
    bool tracking_ = true;
    bool redirecting_ = false;
};

// Air between a box and the edge of the window or screen it lies on.
constexpr int edgeMargin = 8;

} // namespace

InWindowBox::InWindowBox(Icon icon, const QString& title, const QString& text)
    : QMessageBox(icon, title, text, QMessageBox::Ok),
      // QMessageBox has no accessor for its text label, a private child
      // found only by the object name Qt gives it; ours takes its place.
      // Should a Qt release rename it, nothing is found: ours stays hidden
      // and the box is Qt's own, kept within the room, with Qt's wrapping -
      // a long path is then cut at the box's edge, and the window tests of
      // a long word fail.
      qtLabel_(findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))),
      text_(new MessageText(text, this)) {
    setTextFormat(Qt::PlainText); // server and settings texts are never markup
    setDefaultButton(QMessageBox::Ok);
    text_->setObjectName(QStringLiteral("messageText"));
    if (qtLabel_ == nullptr)
        text_->hide();
    showOwnText();
}

void InWindowBox::keepWithin(std::function<QSize()> room, std::function<void()> placed) {
    room_ = std::move(room);
    placed_ = std::move(placed);
}

void InWindowBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event); // Qt sizes the box here
    fit();
}

bool InWindowBox::event(QEvent* event) {
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest) // Qt has sized the box again
        fit();
    return handled;
}

void InWindowBox::changeEvent(QEvent* event) {
    QMessageBox::changeEvent(event);
    if (event->type() == QEvent::StyleChange) // Qt has laid the box out anew
        fit();
}

// Puts the text's own label where Qt's is. Qt lays the box out anew, with
// its own label, on a change of style (a style sheet, a new parent).
void InWindowBox::showOwnText() {
    if (qtLabel_ == nullptr || layout() == nullptr || layout()->indexOf(qtLabel_) < 0)
        return;
    delete layout()->replaceWidget(qtLabel_, text_);
    qtLabel_->hide();
}

int InWindowBox::heightFor(int width) {
    layout()->activate();
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : layout()->totalMinimumSize().height();
}

void InWindowBox::fit() {
    showOwnText();
    if (!room_ || !isVisible())
        return;
    const QSize room = room_();
    layout()->activate();
    int width = this->width(); // Qt's, which holds the title
    if (qtLabel_ != nullptr) {
        // Qt's own rule for the text: one line up to half the screen (at
        // most 500 px), wrapped beyond that.
        const int softLimit = std::min(screen()->availableGeometry().width() / 2, 500);
        const int around = width - text_->width(); // icon, indent and margins
        width = std::max(width, std::min(around + text_->naturalWidth(), softLimit));
    }
    width = std::min(width, room.width());
    int height = heightFor(width);
    if (height > room.height()) {
        // More lines than the room holds: the widest lines it has, and
        // the text from its start, with the button on screen.
        width = room.width();
        height = std::min(heightFor(width), room.height());
    }
    setFixedSize(width, height);
    if (placed_)
        placed_();
}

// The box lies in a panel of the host's with a title bar of its own. The
// panel is sized and centred once the box is visible, as only then does the
// box know how its text wraps.
void InWindowBox::execIn(QWidget& host) {
    auto* panel = new QFrame(&host);
    panel->setObjectName(QStringLiteral("messagePanel"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* title = new QLabel(windowTitle(), panel);
    title->setObjectName(QStringLiteral("messageTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setContentsMargins(8, 4, 8, 4);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Highlight);
    title->setForegroundRole(QPalette::HighlightedText);
    layout->addWidget(title);
    setParent(panel, Qt::Widget);
    layout->addWidget(this);
    keepWithin(
        [&host, panel, layout, title] {
            // What the panel adds around the box: its frame, margins and title.
            const QMargins frame = panel->contentsMargins() + layout->contentsMargins();
            const QSize chrome(frame.left() + frame.right(),
                               frame.top() + frame.bottom() + title->sizeHint().height());
            return host.size() - chrome - QSize(2 * edgeMargin, 2 * edgeMargin);
        },
        [&host, panel] {
            panel->adjustSize();
            panel->move(host.rect().center() - panel->rect().center());
        });

    QPointer<QFrame> guard(panel);
    {
        PanelModality modality(host, *panel, *this);
        QEventLoop loop;
        QObject::connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
        show();
        panel->show(); // the box is sized and the panel placed as it shows
        panel->raise();
        if (QAbstractButton* ok = defaultButton())
            ok->setFocus(Qt::OtherFocusReason);
        loop.exec();
        keepWithin({}, {});
        setParent(nullptr);
        if (guard)
            panel->hide();
        if (QWidget* next = modality.focusAfter(); next && next->isVisible())
            next->setFocus(Qt::OtherFocusReason);
    }
    delete guard.data();
}

void InWindowBox::execOnScreen() {
    keepWithin(
        [this] {
            return screen()->availableGeometry().size() - QSize(2 * edgeMargin, 2 * edgeMargin);
        },
        [this] { move(screen()->availableGeometry().center() - rect().center()); });
    exec();
}

} // namespace kiosk
