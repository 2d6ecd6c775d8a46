#pragma once
#include <QLineEdit>

namespace kiosk {

// A hidden entry field for a barcode scanner, which is a keyboard. It never
// asks for text input from an input method: under a compositor that would
// call up an on-screen keyboard over the kiosk. A line edit answers that it
// takes text input whenever it is enabled and writable, whatever its input
// method attribute says, so the answer is given here. Its own changes never
// repaint it: it is drawn only as part of its page.
class ScannerField : public QLineEdit {
    Q_OBJECT
public:
    explicit ScannerField(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    // Keeps the group separator (ASCII 29) of a GS1 code, which a scanner
    // sends as a key press; a line edit drops every control character.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kiosk
