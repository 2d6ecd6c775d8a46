#pragma once
// The page floor: the result page's own content and nothing more, the four
// texts of a found item (price, VAT, name, barcode) in plain labels in the
// fonts and sizes of the kiosk's page, filled on Return from a lookup through
// a statement prepared once on a kept attachment. No frames, no style sheet,
// no second page to switch to. Shared by the in-process window benchmark and
// the page-floor program the outside benchmark starts beside the kiosk.
#include "BenchmarkSupport.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace bench {

class PageFloorWindow : public QWidget {
public:
    explicit PageFloorWindow(BareKept& bare) : bare_(bare) {
        auto* layout = new QVBoxLayout(this);
        price_ = addLabel(layout, 64, true, Qt::AlignCenter);
        // The prompt in the price's size is wider than a kiosk's screen; it
        // must not make the window wider than the screen, and the page with it.
        price_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        vat_ = addLabel(layout, 14, true, Qt::AlignRight | Qt::AlignTop);
        name_ = addLabel(layout, 32, false, Qt::AlignHCenter | Qt::AlignTop);
        name_->setWordWrap(true);
        layout->setStretchFactor(name_, 1);
        barcode_ = addLabel(layout, 14, true, Qt::AlignLeft | Qt::AlignTop);
        setFocusPolicy(Qt::StrongFocus);
        backToPrompt_.setSingleShot(true);
        backToPrompt_.setTimerType(Qt::PreciseTimer); // as the kiosk's
        connect(&backToPrompt_, &QTimer::timeout, this, [this] { prompt(); });
        prompt();
    }
    void prompt() {
        for (QLabel* label : {vat_, name_, barcode_})
            label->setText(QString());
        price_->setText(QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
    }
    // Back to the prompt this long after a result, as the kiosk's idle timer
    // does: a scan while the result shows does not restart it. Never when
    // not set.
    void returnToPromptAfter(int ms) { backToPrompt_.setInterval(ms); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            typed_ += event->text();
            return;
        }
        const QString code = typed_;
        typed_.clear();
        found = bare_.prepared(code.toStdString()) == 1;
        price_->setText(QString::number(bare_.value(3), 'f', 2) + QStringLiteral(" сум"));
        vat_->setText(bare_.value(2) == -1 ? QStringLiteral("Без НДС")
                                           : QStringLiteral("С учетом НДС "));
        name_->setText(QString::fromStdString(bare_.text(1)));
        barcode_->setText(QStringLiteral("ШТРИХ-КОД: ") + code);
        if (backToPrompt_.interval() > 0 && !backToPrompt_.isActive())
            backToPrompt_.start();
    }

public:
    bool found = false;

private:
    static QLabel* addLabel(QVBoxLayout* layout, int points, bool bold, Qt::Alignment alignment) {
        auto* label = new QLabel;
        // The family the kiosk's labels name: the stand-in where Segoe UI is missing.
        label->setFont(
            QFont(QFont::substitute(QStringLiteral("Segoe UI")), points, bold ? QFont::Bold : -1));
        label->setAlignment(alignment);
        layout->addWidget(label);
        return label;
    }
    BareKept& bare_;
    QString typed_;
    QLabel* price_;
    QLabel* vat_;
    QLabel* name_;
    QLabel* barcode_;
    QTimer backToPrompt_;
};

} // namespace bench
