#pragma once
// The application's default error handler: an error raised while handling
// an event is shown in an error box, and the program goes on. The box
// itself, drawn in the kiosk's window, is InWindowBox.
#include <QString>

#include <exception>

class QWidget;

namespace kiosk {

// The title of every message box: the program file's name up to its first
// ".", every letter after the first in lower case ("VelmarPriceChecker" ->
// "Velmarpricechecker").
QString applicationTitle(const QString& programFileName);
QString applicationTitle(); // of the running program

// A full stop is appended when the message's last character has a code above ".".
QString withFullStop(const QString& message);

// Shows the error in a modal box with the error icon and one OK button.
// Every box's text is plain text and goes to the log (kiosk.message).
void showError(const std::exception& error);

// Runs an event handler; whatever it raises goes to the default error handler.
template <typename Handler> void guardedHandler(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showError(error);
    }
}

// A modal box without an icon and with one OK button, centred on the screen.
void showMessage(const QString& text);

// The window the boxes are drawn in, modal to it; without one (or while it
// is hidden) a box is a window of its own.
void setMessageHost(QWidget* window);

} // namespace kiosk
