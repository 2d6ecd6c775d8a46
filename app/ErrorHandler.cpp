#include "ErrorHandler.h"

#include "KioskLog.h"
#include "MessageText.h"
#include "platform/ProgramFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kiosk {
namespace {

QPointer<QWidget>& messageHost() {
    static QPointer<QWidget> host;
    return host;
}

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

// A message box that keeps within the room it is given, with its text
// whole. Qt sizes the box for its screen, and its label breaks lines at
// blanks only; here a label that also breaks inside a word too wide for a
// line (a path) shows the text. Qt's label keeps the text, hidden: the
// box's text() is still the message, for the log and the tests.
class FittingMessageBox : public QMessageBox {
public:
    FittingMessageBox(Icon icon, const QString& text)
        : QMessageBox(icon, applicationTitle(), text, QMessageBox::Ok),
          label_(findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))),
          text_(new MessageText(text, this)) {
        setTextFormat(Qt::PlainText); // server and settings texts are never markup
        setDefaultButton(QMessageBox::Ok);
        text_->setObjectName(QStringLiteral("messageText"));
        showOwnText();
    }

    // room() is asked each time the box is sized; placed() runs after it,
    // to place the box or what holds it.
    void keepWithin(std::function<QSize()> room, std::function<void()> placed) {
        room_ = std::move(room);
        placed_ = std::move(placed);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // Qt sizes the box here
        fit();
    }
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest) // Qt has sized the box again
            fit();
        return handled;
    }
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        if (event->type() == QEvent::StyleChange) // Qt has laid the box out anew
            fit();
    }

private:
    // Puts the text's own label where Qt's is. Qt lays the box out anew, with
    // its own label, on a change of style (a style sheet, a new parent).
    void showOwnText() {
        if (label_ == nullptr || layout() == nullptr || layout()->indexOf(label_) < 0)
            return;
        delete layout()->replaceWidget(label_, text_);
        label_->hide();
    }

    int heightFor(int width) {
        layout()->activate();
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                             : layout()->totalMinimumSize().height();
    }

    void fit() {
        showOwnText();
        if (!room_ || !isVisible())
            return;
        const QSize room = room_();
        // Qt's width holds the title; Qt's own rule for the text: one line
        // up to half the screen (at most 500 px), wrapped beyond that.
        const int softLimit = std::min(screen()->availableGeometry().width() / 2, 500);
        layout()->activate();
        const int around = this->width() - text_->width(); // icon, indent and margins
        int width = std::max(this->width(), std::min(around + text_->naturalWidth(), softLimit));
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

    QLabel* label_;
    MessageText* text_;
    std::function<QSize()> room_;
    std::function<void()> placed_;
};

// The box is drawn inside the kiosk's own window, never as a window of its
// own: a compositor then has no reason to move the keyboard away from the
// kiosk, and nothing has to win it back when the box closes. The panel is
// sized and centred once the box is visible, as only then does the box know
// how its text wraps.
void execInWindow(FittingMessageBox& box, QWidget& host) {
    auto* panel = new QFrame(&host);
    panel->setObjectName(QStringLiteral("messagePanel"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* title = new QLabel(box.windowTitle(), panel);
    title->setObjectName(QStringLiteral("messageTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setContentsMargins(8, 4, 8, 4);
    title->setAutoFillBackground(true);
    title->setBackgroundRole(QPalette::Highlight);
    title->setForegroundRole(QPalette::HighlightedText);
    layout->addWidget(title);
    box.setParent(panel, Qt::Widget);
    layout->addWidget(&box);
    box.keepWithin(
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
        PanelModality modality(host, *panel, box);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        panel->show(); // the box is sized and the panel placed as it shows
        panel->raise();
        if (QAbstractButton* ok = box.defaultButton())
            ok->setFocus(Qt::OtherFocusReason);
        loop.exec();
        box.keepWithin({}, {});
        box.setParent(nullptr);
        if (guard)
            panel->hide();
        if (QWidget* next = modality.focusAfter(); next && next->isVisible())
            next->setFocus(Qt::OtherFocusReason);
    }
    delete guard.data();
}

void showBox(QMessageBox::Icon icon, const QString& text) {
    qCWarning(kioskMessage).noquote()
        << (icon == QMessageBox::Critical ? "error box:" : "message box:") << oneLine(text);
    FittingMessageBox box(icon, text);
    QWidget* host = messageHost();
    if (host != nullptr && host->isVisible()) {
        execInWindow(box, *host);
        return;
    }
    // Before the kiosk window shows: a box of its own, centred on the screen.
    box.keepWithin(
        [&box] {
            return box.screen()->availableGeometry().size() - QSize(2 * edgeMargin, 2 * edgeMargin);
        },
        [&box] { box.move(box.screen()->availableGeometry().center() - box.rect().center()); });
    box.exec();
}

} // namespace

void setMessageHost(QWidget* window) {
    messageHost() = window;
}

QString applicationTitle(const QString& programFileName) {
    const QString name = programFileName.section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    const std::u8string name = platform::programFile().filename().u8string();
    return applicationTitle(QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                                              static_cast<qsizetype>(name.size())));
}

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showError(const std::exception& error) {
    showBox(QMessageBox::Critical, withFullStop(QString::fromUtf8(error.what())));
}

void showMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, text);
}

} // namespace kiosk
