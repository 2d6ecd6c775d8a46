#include "ErrorHandler.h"

#include "KioskLog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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
            // that is where it goes when the box closes; the box keeps it now.
            if (tracking_)
                focusAfter_ = widget;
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

// The box is drawn inside the kiosk's own window, never as a window of its
// own: a compositor then has no reason to move the keyboard away from the
// kiosk, and nothing has to win it back when the box closes.
void execInWindow(QMessageBox& box, QWidget& host) {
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

    QPointer<QFrame> guard(panel);
    {
        PanelModality modality(host, *panel, box);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        panel->adjustSize();
        panel->move(host.rect().center() - panel->rect().center());
        panel->show();
        panel->raise();
        if (QAbstractButton* ok = box.defaultButton())
            ok->setFocus(Qt::OtherFocusReason);
        loop.exec();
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
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // server and settings texts are never markup
    box.setDefaultButton(QMessageBox::Ok);
    QWidget* host = messageHost();
    if (host != nullptr && host->isVisible()) {
        execInWindow(box, *host);
        return;
    }
    // Before the kiosk window shows: a box of its own, centred on the screen.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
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
    return applicationTitle(QFileInfo(QStringLiteral("/proc/self/exe"))
                                .canonicalFilePath()
                                .section(QLatin1Char('/'), -1));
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
