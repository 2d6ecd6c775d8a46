#pragma once
#include <QMessageBox>

#include <functional>

class QLabel;

namespace kiosk {

class MessageText;

// A message box with one OK button, drawn inside the kiosk's own window and
// modal to it, never as a window of its own: a compositor then has no reason
// to move the keyboard away from the kiosk, and nothing has to win it back
// when the box closes. It keeps within the room it is given, with its text
// whole: Qt sizes a box for its screen, and its label breaks lines at blanks
// only; here a label that also breaks inside a word too wide for a line (a
// path) shows the text. The box's text() is still the message, for the log
// and the tests.
class InWindowBox : public QMessageBox {
public:
    InWindowBox(Icon icon, const QString& title, const QString& text);

    // Shows the box in host until it closes. Meanwhile input stays in the
    // box (keys aimed elsewhere go to it, clicks elsewhere are dropped);
    // then the keyboard goes back to the widget of host that had it, or
    // that a handler beneath the box gave it to.
    void execIn(QWidget& host);
    // Before the kiosk window shows: a box of its own, centred on the screen.
    void execOnScreen();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // room() is asked each time the box is sized; placed() runs after it,
    // to place the box or what holds it.
    void keepWithin(std::function<QSize()> room, std::function<void()> placed);
    void showOwnText();
    int heightFor(int width);
    void fit();

    QLabel* qtLabel_; // Qt's own label for the text, hidden once ours is in its place
    MessageText* text_;
    std::function<QSize()> room_;
    std::function<void()> placed_;
};

} // namespace kiosk
