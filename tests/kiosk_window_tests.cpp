// The real window driven with key events on the offscreen platform, against
// the test server's catalogue. The window reads bin/ beside this program.
#include "ErrorHandler.h"
#include "Fonts.h"
#include "HealthReports.h"
#include "PngImage.h"
#include "Unit1.h"
#include "WrappedLabel.h"
#include "catalogue/ConnectionSetup.h"
#include "localcopy/LocalCopy.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsPaths.h"
#include "support/FaultProxy.h"
#include "support/TestCatalogue.h"
#include "ui_Unit1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <QtMath>
#include <functional>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The message box on screen, wherever it is drawn.
QMessageBox* shownMessageBox() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Answers the next message box and remembers what it said.
class MessageBoxWatcher : public QObject {
public:
    MessageBoxWatcher() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QMessageBox* box = shownMessageBox();
            if (box == nullptr)
                return;
            ++count;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons().size();
            // Enter closes it, as the next scan's Enter would: the box must
            // have the keyboard, and its release must not upset anything.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr && box->isAncestorOf(focus));
            QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_Return, '\r', Qt::NoModifier);
            // The release goes wherever the keyboard is by then, as a real one does.
            if (QWidget* now = QApplication::focusWidget())
                QTest::sendKeyEvent(QTest::Release, now, Qt::Key_Return, '\r', Qt::NoModifier);
        });
        poll_.start(20);
    }
    int count = 0;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;

private:
    QTimer poll_;
};

// The kiosk's log lines, kept for the tests instead of printed.
QStringList& kioskLog() {
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
void keepKioskLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category).startsWith("kiosk."))
        kioskLog() << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    else
        previousHandler(type, context, message);
}

// A monitor the test attaches, changes and detaches. The test monitors are
// one desktop (as the outputs of one X server or compositor are), so a
// window moves between them without being made anew. A scale above 1 makes
// it a high-DPI monitor (144 DPI for 1.5), as QT_SCALE_FACTOR does a display.
class TestMonitor : public QPlatformScreen {
public:
    explicit TestMonitor(const QRect& geometry, qreal scale = 1)
        : geometry_(geometry), scale_(scale) {
        all().append(this);
    }
    ~TestMonitor() override { all().removeOne(this); }
    QList<QPlatformScreen*> virtualSiblings() const override { return all(); }
    QRect geometry() const override { return geometry_; }
    QDpi logicalDpi() const override { return {96 * scale_, 96 * scale_}; }
    QDpi logicalBaseDpi() const override { return {96, 96}; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_ARGB32_Premultiplied; }
    QString name() const override { return QStringLiteral("test-monitor"); }
    void resize(const QRect& geometry) {
        geometry_ = geometry;
        QWindowSystemInterface::handleScreenGeometryChange(screen(), geometry, geometry);
        QWindowSystemInterface::flushWindowSystemEvents();
    }

private:
    static QList<QPlatformScreen*>& all() {
        static QList<QPlatformScreen*> monitors;
        return monitors;
    }
    QRect geometry_;
    qreal scale_;
};

// The primary screen for as long as it lives; the offscreen one after it.
class PrimaryTestMonitor {
public:
    PrimaryTestMonitor(const QRect& geometry, qreal scale)
        : previous_(QGuiApplication::primaryScreen()), monitor_(new TestMonitor(geometry, scale)) {
        QWindowSystemInterface::handleScreenAdded(monitor_, true);
    }
    ~PrimaryTestMonitor() {
        QWindowSystemInterface::handlePrimaryScreenChanged(previous_->handle());
        QWindowSystemInterface::handleScreenRemoved(monitor_); // deletes it
    }
    PrimaryTestMonitor(const PrimaryTestMonitor&) = delete;
    PrimaryTestMonitor& operator=(const PrimaryTestMonitor&) = delete;

private:
    QScreen* previous_;
    TestMonitor* monitor_;
};

// Where a widget lies, in its window's coordinates.
QRect rectInWindow(const QWidget& widget) {
    return {widget.mapTo(widget.window(), QPoint(0, 0)), widget.size()};
}

QString describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The label shows all of its text: as many lines as the text needs at its
// width when every line that does not fit breaks, at a blank or else inside
// a word, and the height for them.
void verifyTextIsWhole(const QLabel& label, const QString& text) {
    QTextDocument whole;
    whole.setDocumentMargin(0);
    whole.setDefaultFont(label.font());
    QTextOption breaks = whole.defaultTextOption();
    breaks.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole.setDefaultTextOption(breaks);
    whole.setPlainText(text);
    whole.setTextWidth(label.contentsRect().width());
    const int needed = qCeil(whole.size().height());
    // Laid out as the label lays it out now: as many lines, and room for them.
    const int laidOut = label.heightForWidth(label.width());
    QVERIFY2(laidOut >= needed && label.height() >= laidOut,
             qPrintable(QStringLiteral("the text needs %1 px, the label lays it out in %2 "
                                       "and has %3")
                            .arg(needed)
                            .arg(laidOut)
                            .arg(label.height())));
}

// The label that shows the box's text.
const QLabel* shownText(const QMessageBox& box) {
    for (const QLabel* candidate : box.findChildren<QLabel*>())
        if (candidate->isVisible() && candidate->text() == box.text())
            return candidate;
    return nullptr;
}

// The box on screen is drawn whole: its panel, the title, the text and the
// OK button lie inside the window; the box fills its panel (no strip of page
// beside or under it); the text has the height it needs and no word runs
// past its edge. A text taller than the screen (wholeText false) must still
// leave the title and the button on it.
void verifyBoxIsWhole(const QWidget& window, const QString& text, bool wholeText) {
    QMessageBox* box = shownMessageBox();
    QVERIFY(box != nullptr);
    QCOMPARE(box->text(), text);
    const auto* panel = window.findChild<QFrame*>(QStringLiteral("messagePanel"));
    const auto* title = window.findChild<QLabel*>(QStringLiteral("messageTitle"));
    const QLabel* label = shownText(*box);
    const QAbstractButton* ok = box->button(QMessageBox::Ok);
    QVERIFY(panel != nullptr && title != nullptr && label != nullptr && ok != nullptr);
    QVERIFY(ok->isVisible());

    const QRect panelRect = rectInWindow(*panel);
    QVERIFY2(window.rect().contains(panelRect),
             qPrintable("panel " + describe(panelRect) + " in " + describe(window.rect())));
    const QRect area = panel->contentsRect().marginsRemoved(panel->layout()->contentsMargins());
    QVERIFY2(box->geometry().left() == area.left() && box->geometry().right() == area.right() &&
                 box->geometry().bottom() == area.bottom(),
             qPrintable("box " + describe(box->geometry()) + " in " + describe(area)));
    const std::pair<const char*, const QWidget*> parts[] = {
        {"title", title}, {"box", box}, {"OK button", ok}, {"text", label}};
    for (const auto& [name, part] : parts)
        QVERIFY2(panelRect.contains(rectInWindow(*part)),
                 qPrintable(QString::fromLatin1(name) + " " + describe(rectInWindow(*part)) +
                            " outside the panel " + describe(panelRect)));
    if (wholeText)
        verifyTextIsWhole(*label, text);
}

// A product whose texts are markup, for the proof that they show as text.
constexpr const char* markupCode = "<b>4600000009999</b>";
constexpr const char* markupName = "<b>Bold</b> <font color=red>red</font> <img src=/x.png>";
// As long a name as the catalogue's column holds: 250 characters of words.
constexpr const char* longestNameCode = "4600000009982";
QString longestName() {
    QString name;
    while (name.size() < 250)
        name += QStringLiteral("Шоколад молочный «Красный Октябрь» с цельным фундуком и изюмом, ");
    name.truncate(250);
    return name;
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A local copy of a catalogue, made as price-snapshot makes it.
void makeCopy(const std::string& iniText, const fs::path& path) {
    catalogue::Connection server;
    catalogue::configureConnection(server, settings::MemIniFile::fromBytes(iniText));
    server.open();
    fs::remove(path);
    catalogue::makeLocalCopy(server, path, [](const std::string&) {});
}

} // namespace

class KioskWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchCatalogue> catalogue_;
    std::unique_ptr<ScratchCatalogue> noTables_;
    std::unique_ptr<TForm1> form_;

    static fs::path bin() { return settings::settingsFolder(); }
    void useCatalogue(const std::string& connectionIni) {
        writeFile(bin() / "dbConnection.ini", connectionIni);
    }
    TForm1& openForm(const std::string& configIni = "[MAIN]\n") {
        writeFile(bin() / "config.ini", configIni);
        form_ = std::make_unique<TForm1>();
        showOnWholeScreen(*form_);
        if (!QTest::qWaitForWindowActive(form_.get()))
            qWarning("window not active");
        return *form_;
    }
    // Types as a scanner does, one key event a character (Cyrillic included).
    static void type(QWidget* field, const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void scan(const QString& code) {
        // Events queued so far run first, as they would before the next
        // keystrokes; the window must have the keyboard again by then.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QWidget* field = QApplication::focusWidget();
        QVERIFY(field != nullptr);
        type(field, code);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    Ui::TForm1& ui() { return *form_->ui; }
    int page() { return ui().PageControl1->currentIndex(); }

    void verifyScanPageReady() {
        QCOMPARE(page(), int(TForm1::ScanPage));
        QCOMPARE(QApplication::focusWidget(), ui().Edit1);
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(ui().Edit2->text().isEmpty());
    }

private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(keepKioskLog); // over the test's own
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "window")));
        noTables_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "window_empty")), false);
        noTables_->admin().execute("drop table CTLG_ITM_PRICES_REF");
        noTables_->admin().execute("drop table ctlg_itm_barcodes_ref");
        catalogue::Connection& admin = catalogue_->admin();
        admin.execute(std::string("insert into CTLG_ITM_ITEMS_REF values (9999, 'M', '") +
                      markupName + "', 12, 0)");
        admin.execute(std::string("insert into ctlg_itm_barcodes_ref values (9999, 9999, '") +
                      markupCode + "', 0)");
        admin.execute("insert into CTLG_ITM_PRICES_REF values (9999, 9999, 1, 7)");
        admin.execute("insert into CTLG_ITM_ITEMS_REF values (9998, 'W', 'Вода «Родник» 0,5 л', "
                      "12, 0)");
        admin.execute("insert into ctlg_itm_barcodes_ref values (9998, 9998, '4601234000017', 0)");
        admin.execute("insert into CTLG_ITM_PRICES_REF values (9998, 9998, 1, 55)");
        admin.execute("insert into CTLG_ITM_ITEMS_REF values (9982, 'L', '" +
                      longestName().toStdString() + "', 12, 0)");
        admin.execute(std::string("insert into ctlg_itm_barcodes_ref values (9982, 9982, '") +
                      longestNameCode + "', 0)");
        admin.execute("insert into CTLG_ITM_PRICES_REF values (9982, 9982, 1, 48750)");
    }
    void cleanupTestCase() {
        form_.reset();
        catalogue_.reset();
        noTables_.reset();
        fs::remove_all(bin());
    }
    void init() { useCatalogue(catalogue_->iniText()); }
    void cleanup() { form_.reset(); }

    void formShowFollowsTheDisplaySettings_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("stockPanel");
        QTest::newRow("no key") << "[MAIN]\n" << false;
        QTest::newRow("0") << "[MAIN]\nshow_quantity=0\n" << false;
        QTest::newRow("1") << "[MAIN]\nshow_quantity=1\n" << true;
        QTest::newRow("2") << "[MAIN]\nshow_quantity=2\n" << true;
        QTest::newRow("256") << "[MAIN]\nshow_quantity=256\n" << false;
        QTest::newRow("$101 hex") << "[main]\nSHOW_QUANTITY=$101\n" << true;
    }
    void formShowFollowsTheDisplaySettings() {
        QFETCH(QString, config);
        QFETCH(bool, stockPanel);
        TForm1& form = openForm(config.toStdString());
        verifyScanPageReady();
        QCOMPARE(ui().label_main->text(), QStringLiteral("СЧИТАЙТЕ ШТРИХ-КОД ТОВАРА"));
        QCOMPARE(ui().Panel2->isHidden(), !stockPanel);
        QCOMPARE(ui().Edit1->size(), QSize(1, 1));
        QCOMPARE(ui().Edit2->size(), QSize(1, 1));
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 10000);
        QVERIFY(!form.DBCon.connected());
    }

    void windowCoversTheScreenWithTheDesignedLayout() {
        TForm1& form = openForm("[MAIN]\nshow_quantity=1\nprice_type=1\n");
        QCOMPARE(form.windowTitle(), QStringLiteral("Zentory - Price Checker"));
        QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(form.geometry(), form.screen()->geometry());
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Panel3->height(), 35);
        QCOMPARE(ui().Image1->size(), QSize(144, 33));
        QCOMPARE(ui().Image1->pixmap().size(), QSize(94, 24));
        QCOMPARE(ui().Panel1->height(), 169);
        QCOMPARE(ui().Panel2->height(), 182);
        QCOMPARE(ui().Panel2->geometry().bottom(), ui().TabSheet2->height() - 1);
        QCOMPARE(ui().label_barcode->geometry().bottom() + 1, ui().Panel2->geometry().top());
        QCOMPARE(ui().label_name->geometry().top(), ui().Panel1->geometry().bottom() + 1);
        const QAbstractItemModel* grid = ui().DBGrid2->model();
        QCOMPARE(grid->rowCount(), 0);
        QStringList titles;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!ui().DBGrid2->isColumnHidden(c))
                titles << grid->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Расположение", "Вид цены", "Цена", "Остаток"}));
        QCOMPARE(ui().DBGrid2->columnWidth(1), 161);
        QCOMPARE(ui().Label_price->font().pointSize(), 64);
        QVERIFY(ui().Label_price->font().bold());
        // Each font named is one the machine has: a Windows font named where
        // only its stand-in is installed sends every lookup through both.
        QList<QWidget*> widgets = form.findChildren<QWidget*>();
        widgets << &form;
        for (const QWidget* widget : widgets)
            if (widget->testAttribute(Qt::WA_SetFont))
                QVERIFY2(QFontInfo(widget->font())
                                 .family()
                                 .compare(widget->font().family(), Qt::CaseInsensitive) == 0,
                         qPrintable(widget->objectName() + ": " + widget->font().toString()));
    }

    // The logo and the icon are decoded without Qt's image reader; they must
    // come out as it would give them, pixel for pixel, and a file that is not
    // a whole PNG must give no picture rather than a wrong one.
    void picturesDecodeAsQtsReaderDoes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("picture");
        QTest::newRow("logo") << ":/logo.png" << true;
        QTest::newRow("icon") << ":/icon.png" << true;
        QTest::newRow("not a PNG") << ":/Windows10.qss" << false;
        QTest::newRow("missing") << ":/no-such-picture.png" << false;
        QFile logo(QStringLiteral(":/logo.png"));
        QVERIFY(logo.open(QIODevice::ReadOnly));
        const QByteArray whole = logo.readAll();
        const QString cut = QDir::temp().filePath(QStringLiteral("kiosk-cut-logo.png"));
        QFile cutFile(cut);
        QVERIFY(cutFile.open(QIODevice::WriteOnly));
        cutFile.write(whole.left(whole.size() / 2));
        QTest::newRow("cut short") << cut << false;
    }
    void picturesDecodeAsQtsReaderDoes() {
        QFETCH(QString, path);
        QFETCH(bool, picture);
        const QImage decoded = kiosk::pngResource(path);
        QCOMPARE(!decoded.isNull(), picture);
        if (picture)
            QCOMPARE(decoded, QImage(path).convertToFormat(QImage::Format_ARGB32));
    }

    void aFoundScanShowsTheProductAndStartsTheTimer() {
        TForm1& form = openForm("[MAIN]\ncurrency_name= UZS \n");
        scan(QString::fromUtf8(fixture::noVat));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("1234.5 UZS")); // C.UTF-8: no grouping
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000028"));
        QCOMPARE(ui().Label_vat->text(), QStringLiteral("Без НДС"));
        QCOMPARE(QApplication::focusWidget(), ui().Edit2);
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        QVERIFY(form.Timer1->isActive());
        QVERIFY(!form.DBCon.connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // The countdown started by the first found scan: what is left of it can
    // only shrink. A restarted timer would have close to 10 s left again.
    static void verifyCountdownSince(const TForm1& form, const QElapsedTimer& since) {
        QVERIFY(form.Timer1->isActive());
        const qint64 bound = 10000 - since.elapsed() + 50;
        QVERIFY2(form.Timer1->remainingTime() <= bound,
                 qPrintable(QString("%1 ms left, at most %2 expected")
                                .arg(form.Timer1->remainingTime())
                                .arg(bound)));
    }

    // A found scan that starts the countdown, and a moment's wait after it.
    // Measured from the scan's end: the countdown starts when the lookup is
    // done, and a slow lookup (a loaded machine, a sanitized build) must not
    // count against it.
    QElapsedTimer foundScanStartingTheCountdown() {
        scan(fixture::milk);
        QElapsedTimer sinceCountdownStarted;
        sinceCountdownStarted.start();
        QTest::qWait(400);
        return sinceCountdownStarted;
    }

    void aSecondFoundScanDoesNotLengthenTheDisplay() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        scan(QString::fromUtf8(fixture::cyrillicCode)); // typed into Edit2 now
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб «Бородинский»"));
        verifyCountdownSince(form, firstScan);
        QCOMPARE(QApplication::focusWidget(), ui().Edit2);
    }

    void notFoundBringsThePromptBackAndLeavesTheTimerAlone() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        scan(fixture::sharedBarcode);
        verifyScanPageReady();
        verifyCountdownSince(form, firstScan);
        // The timer still elapses and resets the (unchanged) scan page.
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());

        scan(QString()); // Enter on an empty field looks up the empty code
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());
    }

    // With not_found_text set, a code that finds no single row is said on
    // the result page, where the price stands, with the code in the barcode
    // line; no box takes the next scan's Enter, and the countdown that the
    // first found scan started is not restarted.
    void notFoundTextIsSaidOnTheResultPage() {
        TForm1& form = openForm("[MAIN]\nnot_found_text=  ТОВАР НЕ НАЙДЕН  \n");
        MessageBoxWatcher box;
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        const QFont priceFont = ui().Label_price->font();
        scan(QStringLiteral(" 12'3\"4 ")); // finds nothing; the barcode line shows it trimmed
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("ТОВАР НЕ НАЙДЕН"));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 12'3\"4"));
        QVERIFY(ui().label_name->text().isEmpty());
        QVERIFY(ui().Label_vat->text().isEmpty());
        QVERIFY(ui().Label_price->font().bold()); // large type, as the price is drawn
        QCOMPARE(QApplication::focusWidget(), ui().Edit2);
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        QVERIFY(!form.DBCon.connected());
        verifyCountdownSince(form, firstScan);
        QCOMPARE(box.count, 0);

        scan(fixture::sharedBarcode); // two rows: not found either
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000073"));
        verifyCountdownSince(form, firstScan);
        scan(fixture::noVat); // the very next Enter is a lookup
        QCOMPARE(ui().Label_price->text(), QStringLiteral("1234.5 сум"));
        QCOMPARE(ui().Label_vat->text(), QStringLiteral("Без НДС"));
        QCOMPARE(ui().Label_price->font(), priceFont);
        QCOMPARE(box.count, 0);
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        verifyScanPageReady();

        // From the scan page, a not-found scan starts the countdown itself.
        scan(QStringLiteral("0000000000000"));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QVERIFY(form.Timer1->isActive());
    }

    // A text longer than a price shrinks until it fits where the price
    // stands; the next price has its own size back.
    void aLongNotFoundTextFitsAndThePriceKeepsItsSize() {
        const QString text = QStringLiteral("Товар не найден в каталоге. Пожалуйста, обратитесь "
                                            "к продавцу-консультанту или на кассу");
        openForm("[MAIN]\nnot_found_text=" + text.toStdString() + "\n");
        const QFont priceFont = ui().Label_price->font();
        scan(QStringLiteral("0000000000000"));
        QCOMPARE(ui().Label_price->text(), text);
        const QFont fitted = ui().Label_price->font();
        QVERIFY2(fitted.pointSize() < priceFont.pointSize(), qPrintable(fitted.toString()));
        const QRect box = ui().Label_price->contentsRect();
        const QRect needed = QFontMetrics(fitted).boundingRect(
            QRect(0, 0, box.width(), 0), Qt::AlignCenter | Qt::TextWordWrap, text);
        QVERIFY2(needed.height() <= box.height() && needed.width() <= box.width(),
                 qPrintable(QString("%1x%2 in %3x%4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(box.width())
                                .arg(box.height())));
        scan(fixture::milk);
        QCOMPARE(ui().Label_price->font(), priceFont);
    }

    // A name is shown whole on every screen the kiosk is put on, the stock
    // panel shown or not: at its designed size where the page holds it,
    // smaller only where it would not, the panels keeping their heights, and
    // the next product's name at the designed size again.
    void theLongestNameIsShownWhole_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("smaller"); // 1: must be, 0: must not be, -1: either
        const QString plain = QStringLiteral("[MAIN]\n");
        const QString stock = QStringLiteral("[MAIN]\nshow_quantity=1\n");
        const QRect wide(0, 0, 1366, 768);
        QTest::newRow("1366x768") << wide << qreal(1) << plain << 0;
        QTest::newRow("1366x768 at 1.5") << wide << qreal(1.5) << plain << 1;
        QTest::newRow("1366x768 at 1.5, stock panel") << wide << qreal(1.5) << stock << 1;
        QTest::newRow("1366x768, stock panel") << wide << qreal(1) << stock << -1;
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << qreal(1) << plain << -1;
        QTest::newRow("768x1366 portrait") << QRect(0, 0, 768, 1366) << qreal(1) << plain << 0;
    }
    void theLongestNameIsShownWhole() {
        QFETCH(QRect, screen);
        QFETCH(qreal, scale);
        QFETCH(QString, config);
        QFETCH(int, smaller);
        PrimaryTestMonitor monitor(screen, scale);
        const auto closeForm = qScopeGuard([this] { form_.reset(); }); // before the monitor goes
        TForm1& form = openForm(config.toStdString());
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        QLabel* name = ui().label_name;
        const QFont designed = name->font();
        for (int pass = 0; pass < 2; ++pass) { // the second: a long name after a long name
            scan(QString::fromUtf8(longestNameCode));
            QCOMPARE(name->text(), longestName());
            QApplication::processEvents(); // laid out as painted
            verifyTextIsWhole(*name, longestName());
            QCOMPARE(ui().Panel1->height(), 169);
            QCOMPARE(ui().Label_price->height(), 132);
            if (ui().Panel2->isVisible())
                QCOMPARE(ui().Panel2->height(), 182);
            if (smaller != -1)
                QVERIFY2((name->font().pointSize() < designed.pointSize()) == (smaller == 1),
                         qPrintable(name->font().toString()));
        }
        scan(fixture::milk);
        QCOMPARE(name->font(), designed);
    }

    // The square code on a marked bottle: a symbology identifier, the GTIN,
    // a serial and crypto tails behind group separators, each separator a key
    // press of its own. With gs1_codes the bottle shows under the barcode the
    // catalogue holds; without, the code finds nothing, as before.
    void aDataMatrixCodeShowsTheProduct() {
        const QString gs(QChar(0x1D));
        const QString dataMatrix =
            "]d20104601234000017215Nv<3e+9qsFe2" + gs + "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=";
        openForm("[MAIN]\ngs1_codes=1\n");
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.scan.debug=true"));
        kioskLog().clear();
        scan(dataMatrix);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Вода «Родник» 0,5 л"));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("55 сум"));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4601234000017"));
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        // The separators reached the lookup: the scanned code in the log holds them.
        QVERIFY2(kioskLog().join('\n').contains(dataMatrix), qPrintable(kioskLog().join('\n')));

        openForm("[MAIN]\n");
        scan(dataMatrix);
        verifyScanPageReady();
    }

    // A not-found page with gs1_codes shows what the code names, on one line:
    // a marking code's GTIN (no crypto tail, no group separator drawn as a
    // box), a linear code without its identifier, and at most the longest
    // text the line holds at 1366x768 and a scale factor of 1.5. Without
    // gs1_codes the line shows the code as scanned, as before.
    void aNotFoundPageShowsTheCodesGtin_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        const QString gs(QChar(0x1D));
        const QString marking =
            "]d20104601234999991215Nv<3e+9qsFe2" + gs + "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=";
        const QString on = QStringLiteral("[MAIN]\nnot_found_text=ТОВАР НЕ НАЙДЕН\ngs1_codes=1\n");
        QTest::newRow("marking code") << on << marking << "04601234999991";
        QTest::newRow("EAN-13 with its identifier") << on << "]E04601234999991"
                                                    << "4601234999991";
        QTest::newRow("tobacco pack") << on << "04601234999991TF&csaNNW1kK0tL"
                                      << "04601234999991";
        QTest::newRow("a long web address")
            << on << "HTTPS://BRAND.EXAMPLE.COM/CAMPAIGNS/SUMMER-2027/A-VERY-LONG-PAGE"
            << QStringLiteral("HTTPS://BRAND.EXAMPLE.COM/C…");
        QTest::newRow("the longest text, of the widest letter")
            << on << QString(60, QChar(u'Щ')) << QString(27, QChar(u'Щ')) + QChar(u'…');
        QTest::newRow("... of W") << on << QString(60, QChar(u'W'))
                                  << QString(27, QChar(u'W')) + QChar(u'…');
        QTest::newRow("gs1_codes=0: as scanned")
            << QStringLiteral("[MAIN]\nnot_found_text=ТОВАР НЕ НАЙДЕН\n") << marking << marking;
    }
    void aNotFoundPageShowsTheCodesGtin() {
        QFETCH(QString, config);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        PrimaryTestMonitor monitor(QRect(0, 0, 1366, 768), 1.5);
        const auto closeForm = qScopeGuard([this] { form_.reset(); }); // before the monitor goes
        TForm1& form = openForm(config.toStdString());
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        scan(code);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("ТОВАР НЕ НАЙДЕН"));
        const QLabel& line = *ui().label_barcode;
        QCOMPARE(line.text(), "ШТРИХ-КОД: " + shown);
        if (config.contains(QStringLiteral("gs1_codes=1"))) {
            QApplication::processEvents(); // laid out as painted
            const QFontMetrics metrics(line.font());
            QVERIFY2(metrics.horizontalAdvance(line.text()) <= line.contentsRect().width(),
                     qPrintable(QString("%1 px in %2")
                                    .arg(metrics.horizontalAdvance(line.text()))
                                    .arg(line.contentsRect().width())));
        }
    }

    // A price found after a not-found page shows for the full ten seconds,
    // with or without gs1_codes; a second price during it keeps the
    // countdown, as one always has.
    void aPriceAfterNotFoundShowsForTheFullTenSeconds_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("gs1_codes=1") << "[MAIN]\nnot_found_text=Не найден\ngs1_codes=1\n" << true;
        QTest::newRow("gs1_codes=0") << "[MAIN]\nnot_found_text=Не найден\n" << true;
    }
    void aPriceAfterNotFoundShowsForTheFullTenSeconds() {
        QFETCH(QString, config);
        QFETCH(bool, restarted);
        TForm1& form = openForm(config.toStdString());
        scan(QStringLiteral("]E04601234999991")); // not found: the countdown starts
        QElapsedTimer sinceNotFound;
        sinceNotFound.start();
        QTest::qWait(400);
        QElapsedTimer sinceFoundScan;
        sinceFoundScan.start();
        scan(fixture::milk);
        QCOMPARE(ui().label_name->text(), QStringLiteral("Молоко «Домик в деревне» 3,2% 1 л"));
        if (restarted) {
            // Started again during the scan: at least what is left of ten
            // seconds since the scan began (a millisecond of rounding aside).
            const qint64 bound = 10000 - sinceFoundScan.elapsed() - 5;
            QVERIFY2(form.Timer1->remainingTime() >= bound,
                     qPrintable(QString("%1 ms left, at least %2 expected")
                                    .arg(form.Timer1->remainingTime())
                                    .arg(bound)));
        } else {
            verifyCountdownSince(form, sinceNotFound);
        }
        scan(fixture::noVat);
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        verifyCountdownSince(form, restarted ? sinceFoundScan : sinceNotFound);
    }

    void theTimerBringsThePromptBack() {
        TForm1& form = openForm();
        scan(fixture::milk);
        type(ui().Edit2, "46000"); // a scan cut short, and then nothing more
        QTest::qWait(300);
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        verifyScanPageReady();
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(!form.DBCon.connected());
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
    }

    // The timer fires while the scanner types the next code: the code keeps
    // what was typed, the rest follows it, and its Enter finds the product.
    void aCodeTypedAcrossTheTimerIsLookedUpWhole() {
        TForm1& form = openForm("[MAIN]\nnot_found_text=Товар не найден\n");
        scan(fixture::milk);
        const QString code = QString::fromUtf8(fixture::noVat);
        type(QApplication::focusWidget(), code.left(6));
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        QCOMPARE(page(), int(TForm1::ScanPage));
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(QApplication::focusWidget(), ui().Edit1);
        scan(code.mid(6));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000028"));
    }

    void charactersWithoutEnterBecomeTheStartOfTheNextCode() {
        openForm();
        type(ui().Edit1, "460000");
        QCOMPARE(ui().Edit1->text(), QStringLiteral("460000"));
        scan("0000028");
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_barcode->text(), QStringLiteral("ШТРИХ-КОД: 4600000000028"));
    }

    // The result page joins the page stack once the scan page has been
    // painted: the start then lays out and measures only what its first
    // frame shows. A scan that comes sooner still gets the whole page.
    void theResultPageIsWholeWheneverTheFirstScanComes_data() {
        QTest::addColumn<bool>("beforeTheFirstFrame");
        QTest::newRow("after the first frame") << false;
        QTest::newRow("before the first frame") << true;
    }
    void theResultPageIsWholeWheneverTheFirstScanComes() {
        QFETCH(bool, beforeTheFirstFrame);
        writeFile(bin() / "config.ini", "[MAIN]\nshow_quantity=1\n");
        form_ = std::make_unique<TForm1>();
        showOnWholeScreen(*form_);
        QCOMPARE(ui().PageControl1->count(), 1);
        const QString code = QString::fromUtf8(longestNameCode);
        if (beforeTheFirstFrame) {
            type(ui().Edit1, code);
            QTest::keyClick(ui().Edit1, Qt::Key_Return);
        } else {
            QTRY_COMPARE(ui().PageControl1->count(), 2);
            // Joining, it stays beneath: the scan page in sight keeps the keyboard.
            QVERIFY(!ui().TabSheet1->visibleRegion().isEmpty());
            QVERIFY(ui().TabSheet2->visibleRegion().isEmpty());
            for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab})
                QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), ui().Edit1);
            scan(code);
        }
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().PageControl1->count(), 2);
        // The name was fitted to the page in its place: as a later scan fits it.
        const QFont fitted = ui().label_name->font();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QApplication::processEvents();
        verifyTextIsWhole(*ui().label_name, longestName());
        QCOMPARE(ui().TabSheet2->geometry(), ui().PageControl1->rect());
        QVERIFY(!ui().TabSheet2->visibleRegion().isEmpty());
        QVERIFY(ui().TabSheet1->visibleRegion().isEmpty());
        QCOMPARE(ui().Panel1->height(), 169);
        QCOMPARE(ui().Panel2->height(), 182);
        QCOMPARE(ui().Panel2->geometry().bottom(), ui().TabSheet2->height() - 1);
        QCOMPARE(ui().label_barcode->geometry().bottom() + 1, ui().Panel2->geometry().top());
        QTRY_COMPARE(QApplication::focusWidget(), ui().Edit2);
        scan(code);
        QCOMPARE(ui().label_name->font(), fitted);
    }

    // Both pages stay shown, one over the other. The page in sight must be
    // the one on top, covering the other whole, and only its field may take
    // the keyboard: a scanner's Tab must not send the next scan into a field
    // nobody sees, nor into the stock grid, which no scan reaches.
    void onlyThePageInSightIsSeenAndTakesKeys_data() {
        QTest::addColumn<QString>("config");
        QTest::newRow("plain") << QStringLiteral("[MAIN]\n");
        QTest::newRow("stock panel, not-found text")
            << QStringLiteral("[MAIN]\nshow_quantity=1\nnot_found_text=НЕ НАЙДЕН\n");
    }
    void onlyThePageInSightIsSeenAndTakesKeys() {
        QFETCH(QString, config);
        TForm1& form = openForm(config.toStdString());
        const auto verifyInSight = [this](const char* where) {
            QWidget* up = ui().PageControl1->currentWidget();
            QWidget* under = up == ui().TabSheet1 ? ui().TabSheet2 : ui().TabSheet1;
            QWidget* field = up == ui().TabSheet1 ? ui().Edit1 : ui().Edit2;
            QVERIFY2(!up->visibleRegion().isEmpty(), where);
            QVERIFY2(under->visibleRegion().isEmpty(), where);
            for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab,
                                      Qt::Key_Backtab, Qt::Key_Backtab}) {
                QTest::keyClick(QApplication::focusWidget(), key);
                QWidget* focus = QApplication::focusWidget();
                QVERIFY2(focus == field,
                         qPrintable(QStringLiteral("%1: %2").arg(
                             QLatin1String(where),
                             focus != nullptr ? focus->objectName() : QStringLiteral("none"))));
            }
        };
        verifyInSight("started");
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        verifyInSight("found");
        scan(fixture::sharedBarcode); // the not-found text, or the prompt at once
        verifyInSight("not found");
        scan(fixture::milk);
        form.Timer1Timer();
        verifyScanPageReady();
        verifyInSight("ten seconds later");
        scan(fixture::milk); // the scanner's keys still reach the lookup
        QCOMPARE(page(), int(TForm1::ResultPage));
    }

    void aFailedConnectionShowsItsMessageAndTheNextScanWorks() {
        TForm1& form = openForm();
        const QElapsedTimer firstScan = foundScanStartingTheCountdown();
        useCatalogue(replaceLine(catalogue_->iniText(), "port", "3059"));
        MessageBoxWatcher box;
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.startsWith("Unable to complete network request to host "
                                     "\"127.0.0.1\".\n-Failed to establish a connection."),
                 qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(box.title, kiosk::applicationTitle());
        QVERIFY(!box.text.contains(QString::fromStdString(serverAccess().password)));
        // Page and timer as they were; the fields emptied for the next scan.
        QCOMPARE(page(), int(TForm1::ResultPage));
        verifyCountdownSince(form, firstScan);
        QVERIFY(ui().Edit1->text().isEmpty() && ui().Edit2->text().isEmpty());
        QVERIFY(!form.DBCon.connected());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        useCatalogue(catalogue_->iniText()); // read afresh by the next scan
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
    }

    // No barcode is that long: a code that the barcode index, the longest
    // literal or the longest statement cannot take is "not found", not a box.
    void aCodeLongerThanAnyBarcodeIsNotFound() {
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.scan.debug=true"));
        kioskLog().clear();
        openForm("[MAIN]\nbarcode_first=1\n"); // the server then reads the barcode index
        MessageBoxWatcher box;
        for (const QString& code :
             {QString(5000, u'7'), QString(20000, u'7'), QString::fromUtf8("😀").repeated(16383)}) {
            ui().Edit1->setText(code); // at once: thousands of key events would add nothing
            QTest::keyClick(ui().Edit1, Qt::Key_Return);
            QCOMPARE(box.count, 0);
            QCOMPARE(page(), int(TForm1::ScanPage));
            QVERIFY(ui().Edit1->text().isEmpty());
        }
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QLoggingCategory::setFilterRules(QString());
        const QString log = kioskLog().join(QLatin1Char('\n'));
        for (const char* expected : {
                 "…\" (5000 characters): not found: the server refused the code's length: "
                 "Implementation limit exceeded -key size exceeds",
                 "…\" (20000 characters): not found: code of 20000 characters, longer than the "
                 "16383 a Firebird string holds",
                 "…\" (16383 characters): not found: the statement with the code is ",
             })
            QVERIFY2(log.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!log.contains(QString(201, u'7')));
    }

    // A server that accepts and never answers holds the window no longer
    // than the connect bound; its box says so, and the next scan works.
    void aSilentServerIsGivenUpAtTheBoundAndTheNextScanWorks() {
        openForm();
        FaultProxy proxy;
        proxy.setMode(FaultProxy::Mode::Silent);
        const std::string proxied =
            replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port()));
        useCatalogue(replaceLine(proxied, "connection_timeout", "1"));
        MessageBoxWatcher box;
        QElapsedTimer waited;
        waited.start();
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains("\n-The server did not answer within 1 s"),
                 qPrintable(box.text));
        QVERIFY2(waited.elapsed() >= 800 && waited.elapsed() < 6000,
                 qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(page(), int(TForm1::ScanPage));

        proxy.setMode(FaultProxy::Mode::Forward);
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
    }

    // A hung server whose accept queue is full takes no connection of the
    // client library's: the window is held no longer than the bound and a
    // second, and the box says what happened.
    void aServerThatTakesNoNewConnectionIsGivenUpAtTheBound() {
        openForm();
        DeafPort full("127.0.0.1", 0, 0);
        useCatalogue(
            replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(full.port())),
                        "connection_timeout", "1"));
        MessageBoxWatcher box;
        QElapsedTimer waited;
        waited.start();
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QCOMPARE(box.text, QStringLiteral("Unable to complete network request to host "
                                          "\"127.0.0.1\".\n-Failed to establish a connection.\n"
                                          "-No answer within 1 s"));
        QVERIFY2(waited.elapsed() >= 800 && waited.elapsed() < 7000,
                 qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(page(), int(TForm1::ScanPage));
    }

    fs::path copyPath(const char* name) { return bin().parent_path() / name; }
    std::string withCopy(const fs::path& copy, const std::string& more = "") {
        return "[MAIN]\noffline_snapshot=" + copy.string() + "\n" + more;
    }

    // While the server cannot be reached, the copy answers: the first scan
    // after the connect bound, the next ones at once, with the copy's time on
    // the page; the first scan after the server is back is the server's.
    void theLocalCopyAnswersWhileTheServerIsAway() {
        const fs::path copy = copyPath("copy-away.fdb");
        makeCopy(catalogue_->iniText(), copy);
        TForm1& form = openForm(withCopy(copy));
        form.copyLookupProgram = QStringLiteral(PRICE_LOOKUP_PATH);
        FaultProxy proxy;
        proxy.setMode(FaultProxy::Mode::Silent);
        const std::string proxied =
            replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port()));
        useCatalogue(replaceLine(proxied, "connection_timeout", "3"));
        MessageBoxWatcher box;
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.scan.debug=true"));
        kioskLog().clear();

        QElapsedTimer waited;
        waited.start();
        scan(fixture::milk);
        QVERIFY2(waited.elapsed() >= 2500, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Молоко «Домик в деревне» 3,2% 1 л"));
        QVERIFY(ui().label_copy->isVisible());
        QVERIFY2(ui().label_copy->text().startsWith(QStringLiteral("Цены из копии каталога от ")),
                 qPrintable(ui().label_copy->text()));

        waited.restart();
        scan(fixture::noVat);
        QVERIFY2(waited.elapsed() < 2500, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("1234.5 сум"));
        QCOMPARE(ui().Label_vat->text(), QStringLiteral("Без НДС"));
        scan(fixture::sharedBarcode); // the same row rule: two rows show nothing
        verifyScanPageReady();
        QCOMPARE(box.count, 0);

        // The background check finds the server silent still: the copy answers on.
        QVERIFY(form.serverKnownDown());
        QVERIFY(form.ServerRetry->isActive());
        QCOMPARE(form.ServerRetry->interval(), 60000);
        QMetaObject::invokeMethod(form.ServerRetry, "timeout");
        QTest::qWait(200);
        scan(fixture::noVat);
        QVERIFY(ui().label_copy->isVisible());

        // Back: the next check finds it, and the next scan is the server's.
        proxy.setMode(FaultProxy::Mode::Forward);
        form.ServerRetry->setInterval(100);
        QTRY_VERIFY_WITH_TIMEOUT(!form.serverKnownDown(), 20000);
        QVERIFY(!form.ServerRetry->isActive());
        scan(fixture::cyrillicCode);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб «Бородинский»"));
        QVERIFY(!ui().label_copy->isVisible());
        QLoggingCategory::setFilterRules(QString());
        const QString log = kioskLog().join('\n');
        for (const char* expected : {"code \"4600000000011\": found in the local copy",
                                     "code \"4600000000073\": not found in the local copy (2 rows)",
                                     "code \"ШК-ХЛЕБ-01\": found, "})
            QVERIFY2(log.contains(QString::fromUtf8(expected)), qPrintable(log));
        fs::remove(copy);
    }

    // The server goes while the kiosk waits between scans, and no new
    // connection can be had: the scan's connection failed, whether each scan
    // connects afresh or the link was kept open (and found dead at the
    // statement). The connection's box without an icon, or the local copy's
    // answer; the log and the metrics count a failed connection.
    void aDeadServerIsAFailedConnectionKeptOpenOrNot_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("copy");
        for (const bool keep : {false, true})
            for (const char* fault : {"refused", "never answering", "login hanging"})
                for (const bool copy : {false, true})
                    QTest::addRow("keep_connection=%d, %s%s", int(keep), fault,
                                  copy ? ", local copy" : "")
                        << keep << QString::fromLatin1(fault) << copy;
    }
    void aDeadServerIsAFailedConnectionKeptOpenOrNot() {
        QFETCH(bool, keep);
        QFETCH(QString, fault);
        QFETCH(bool, copy);
        const fs::path copyFile = copyPath("copy-dead-server.fdb");
        std::string config = keep ? "keep_connection=1\n" : "";
        if (copy) {
            makeCopy(catalogue_->iniText(), copyFile);
            config = withCopy(copyFile, config);
        } else {
            config = "[MAIN]\n" + config;
        }
        FaultProxy proxy;
        useCatalogue(
            replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port())),
                        "connection_timeout", "1"));
        TForm1& form = openForm(config);
        form.copyLookupProgram = QStringLiteral(PRICE_LOOKUP_PATH);
        const fs::path metricsFile = bin().parent_path() / "dead-server.prom";
        fs::remove(metricsFile);
        auto reports =
            std::make_unique<kiosk::HealthReports>(QString::fromStdString(metricsFile.string()));
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        QCOMPARE(form.DBCon.connected(), keep);

        proxy.dropLinks(); // the server restarts ...
        if (fault == "refused")
            proxy.refuse();
        else
            proxy.setMode(fault == "never answering" ? FaultProxy::Mode::Silent
                                                     : FaultProxy::Mode::FrozenAfterFirstAnswer);
        MessageBoxWatcher box;
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.scan.debug=true"));
        kioskLog().clear();
        scan(fixture::noVat); // ... and a scan comes before it is back
        QLoggingCategory::setFilterRules(QString());
        const QString log = kioskLog().join('\n');
        if (copy) {
            QCOMPARE(box.count, 0);
            QCOMPARE(page(), int(TForm1::ResultPage));
            QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
            QVERIFY(ui().label_copy->isVisible());
            QVERIFY2(log.contains("code \"4600000000028\": found in the local copy"),
                     qPrintable(log));
        } else {
            QCOMPARE(box.count, 1);
            QCOMPARE(box.icon, QMessageBox::NoIcon);
            // The connect's own words: the refusal, or its bound.
            QVERIFY2(box.text.contains(fault == "refused"
                                           ? "\n-Connection refused"
                                           : "\n-The server did not answer within 1 s"),
                     qPrintable(box.text));
            QVERIFY2(log.contains("code \"4600000000028\": connection failed"), qPrintable(log));
            verifyScanPageReady();
        }
        QVERIFY(!form.DBCon.connected());
        reports.reset(); // its last counts written
        std::ifstream written(metricsFile);
        const std::string metrics{std::istreambuf_iterator<char>(written), {}};
        QVERIFY2(metrics.find("\nprice_checker_connection_failures_total 1\n") != std::string::npos,
                 metrics.c_str());
        QVERIFY2(metrics.find(copy ? "price_checker_scans_total{outcome=\"offline_copy\"} 1"
                                   : "price_checker_scans_total{outcome=\"error\"} 1") !=
                     std::string::npos,
                 metrics.c_str());

        proxy.setMode(FaultProxy::Mode::Forward);
        proxy.listen();
        if (!copy) { // with a copy, scans go to it until the minute's check finds the server
            scan(fixture::milk);
            QCOMPARE(page(), int(TForm1::ResultPage));
            QCOMPARE(box.count, 1);
        }
        fs::remove(copyFile);
        fs::remove(metricsFile);
    }

    // No usable copy: the connection's box, exactly as without one.
    void noUsableCopyGivesTodaysBox_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing") << "missing";
        QTest::newRow("older than the limit") << "old";
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("page size in the header changed") << "header";
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("no price-lookup beside the kiosk") << "no program";
    }
    void noUsableCopyGivesTodaysBox() {
        QFETCH(QString, damage);
        const fs::path copy = copyPath("copy-damaged.fdb");
        makeCopy(catalogue_->iniText(), copy);
        std::string more;
        if (damage == "missing") {
            fs::remove(copy);
        } else if (damage == "old") {
            more = "offline_max_age_hours=0\n";
        } else if (damage == "truncated") {
            fs::resize_file(copy, fs::file_size(copy) / 2);
        } else if (damage == "header") {
            std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(16);
            file.write("\x00\x10", 2); // 4096: a page size the engine accepts, and then hangs on
        } else if (damage == "garbage") {
            std::ofstream(copy, std::ios::binary | std::ios::trunc) << std::string(65536, 'x');
        }
        TForm1& form = openForm(withCopy(copy, more));
        form.copyLookupProgram =
            damage == "no program"
                ? QString::fromStdString((bin() / "no-such-price-lookup").string())
                : QStringLiteral(PRICE_LOOKUP_PATH);
        useCatalogue(replaceLine(catalogue_->iniText(), "port", "3059"));
        kioskLog().clear();
        MessageBoxWatcher box;
        for (int i = 0; i < 2; ++i) { // the second scan too: the server is known down by then
            scan(fixture::milk);
            QCOMPARE(box.count, i + 1);
            QVERIFY2(box.text.startsWith("Unable to complete network request to host"),
                     qPrintable(box.text));
            QCOMPARE(page(), int(TForm1::ScanPage));
        }
        if (damage == "no program") // said as it is, not as a copy that did not answer
            QVERIFY2(kioskLog().join('\n').contains("no-such-price-lookup could not be started"),
                     qPrintable(kioskLog().join('\n')));
        fs::remove(copy);
    }

    // price-snapshot renames each new copy over the old one: a scan answered
    // meanwhile gets the old copy's answer or the new one's, never another.
    void aCopyReplacedWhileScanningNeverGivesAWrongAnswer() {
        ScratchCatalogue changing(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "window_copies")));
        const fs::path oldCopy = copyPath("copy-old.fdb");
        const fs::path newCopy = copyPath("copy-new.fdb");
        const fs::path copy = copyPath("copy-in-place.fdb");
        makeCopy(changing.iniText(), oldCopy);
        changing.admin().execute("update CTLG_ITM_PRICES_REF set PRC_VALUE = 999 where PRC_ID = 4");
        makeCopy(changing.iniText(), newCopy);
        fs::copy_file(oldCopy, copy, fs::copy_options::overwrite_existing);

        TForm1& form = openForm(withCopy(copy));
        form.copyLookupProgram = QStringLiteral(PRICE_LOOKUP_PATH);
        useCatalogue(replaceLine(changing.iniText(), "port", "3059"));
        std::atomic<bool> stop = false;
        std::atomic<int> swaps = 0;
        std::thread replacer([&] {
            const fs::path staged = copyPath("copy-staged.fdb");
            for (int i = 0; !stop; ++i) {
                fs::copy_file(i % 2 == 0 ? newCopy : oldCopy, staged,
                              fs::copy_options::overwrite_existing);
                fs::rename(staged, copy);
                ++swaps;
            }
        });
        MessageBoxWatcher box;
        QStringList prices;
        for (int i = 0; i < 20; ++i) {
            scan(fixture::noVat);
            QCOMPARE(page(), int(TForm1::ResultPage));
            QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
            prices << ui().Label_price->text();
        }
        stop = true;
        replacer.join();
        QCOMPARE(box.count, 0);
        for (const QString& price : prices)
            QVERIFY2(price == QStringLiteral("1234.5 сум") || price == QStringLiteral("999 сум"),
                     qPrintable(prices.join(", ")));
        QVERIFY(swaps > 20);
        for (const fs::path& path : {oldCopy, newCopy, copy})
            fs::remove(path);
    }

    // The server names the first unknown table of the statement: prices for
    // the original join order, barcodes for the barcode-first one.
    void barcodeFirstChoosesTheStatement_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("firstUnknownTable");
        QTest::newRow("no key") << "[MAIN]\n"
                                << "CTLG_ITM_PRICES_REF";
        QTest::newRow("0") << "[MAIN]\nbarcode_first=0\n"
                           << "CTLG_ITM_PRICES_REF";
        QTest::newRow("not a number") << "[MAIN]\nbarcode_first=yes\n"
                                      << "CTLG_ITM_PRICES_REF";
        QTest::newRow("1") << "[MAIN]\nbarcode_first=1\n"
                           << "CTLG_ITM_BARCODES_REF";
        QTest::newRow("$10") << "[MAIN]\nbarcode_first=$10\n"
                             << "CTLG_ITM_BARCODES_REF";
    }
    void barcodeFirstChoosesTheStatement() {
        QFETCH(QString, config);
        QFETCH(QString, firstUnknownTable);
        openForm(config.toStdString());
        useCatalogue(noTables_->iniText());
        MessageBoxWatcher box;
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains("Table unknown\n-" + firstUnknownTable), qPrintable(box.text));

        useCatalogue(catalogue_->iniText()); // the same texts either way
        scan(fixture::noVat);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("1234.5 сум"));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(ui().Label_vat->text(), QStringLiteral("Без НДС"));
    }

    // The price is painted while the scan's connection is still open: the
    // detach comes after, not between the answer and the shopper; and the
    // page is painted once, not again after the detach.
    void theResultIsPaintedBeforeTheDetach() {
        TForm1& form = openForm();
        struct PaintWatch : QObject {
            TForm1* form = nullptr;
            int paints = 0;
            bool connectedAtFirstPaint = false;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && paints++ == 0)
                    connectedAtFirstPaint = form->DBCon.connected();
                return false;
            }
        } watch;
        watch.form = &form;
        ui().Label_price->installEventFilter(&watch);
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QTRY_VERIFY(watch.paints > 0);
        QVERIFY(watch.connectedAtFirstPaint);
        QVERIFY(!form.DBCon.connected());
        QCoreApplication::sendPostedEvents(); // what the scan left to do
        QCOMPARE(watch.paints, 1);
    }

    // The scanner's keystrokes change nothing on the screen, and paint
    // nothing: a repaint of the hidden field painted the labels beneath it
    // and sent a frame to the display for every key and every blink of its
    // cursor. The field still takes the code.
    void aCodeBeingTypedPaintsNothing_data() {
        QTest::addColumn<bool>("onResultPage");
        QTest::newRow("scan page") << false;
        QTest::newRow("result page") << true;
    }
    void aCodeBeingTypedPaintsNothing() {
        QFETCH(bool, onResultPage);
        openForm();
        if (onResultPage)
            scan(fixture::milk);
        QTRY_COMPARE(ui().PageControl1->count(), 2); // the first frame painted
        QCoreApplication::processEvents();           // and what followed it
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } count;
        qApp->installEventFilter(&count);
        QWidget* field = QApplication::focusWidget();
        QCOMPARE(field, onResultPage ? ui().Edit2 : ui().Edit1);
        type(field, QString::fromUtf8(fixture::milk));
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&count);
        QCOMPARE(count.paints, 0);
        QCOMPARE(static_cast<QLineEdit*>(field)->text(), QString::fromUtf8(fixture::milk));
    }

    // keep_connection=1: the scans share one attachment, which neither a
    // result, a not-found nor the timer closes; a changed dbConnection.ini
    // takes effect at the next scan.
    void keptOpenScansShareOneAttachment() {
        TForm1& form = openForm("[MAIN]\nkeep_connection=1\n");
        const auto attachment = [&] {
            return std::get<double>(
                form.DBCon
                    .run("select current_connection from rdb$database", std::chrono::seconds(10))
                    .rows.at(0)
                    .at(0));
        };
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QVERIFY(form.DBCon.connected());
        const double first = attachment();
        scan(fixture::sharedBarcode);
        verifyScanPageReady();
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        QVERIFY(form.DBCon.connected());
        scan(QString::fromUtf8(fixture::cyrillicCode));
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб «Бородинский»"));
        QCOMPARE(attachment(), first);

        useCatalogue(replaceLine(catalogue_->iniText(), "connection_timeout", "9"));
        scan(fixture::noVat);
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QVERIFY(attachment() != first);
    }

    // barcode_first=auto: the plan chooses at the first scan, the log says
    // which, and the choice holds for the scans after.
    void barcodeFirstAutoFollowsThePlan() {
        kioskLog().clear();
        openForm("[MAIN]\nbarcode_first=auto\n");
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        const QString log = kioskLog().join(QLatin1Char('\n'));
        QVERIFY2(log.contains("kiosk.settings: barcode_first=auto: the barcode-first statement "
                              "for the plan PLAN JOIN"),
                 qPrintable(log));
        useCatalogue(noTables_->iniText());
        MessageBoxWatcher box;
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains("Table unknown\n-CTLG_ITM_BARCODES_REF"), qPrintable(box.text));
    }

    void aLookupErrorReachesTheDefaultHandlerAndTheNextScanWorks() {
        TForm1& form = openForm();
        useCatalogue(noTables_->iniText());
        MessageBoxWatcher box;
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains("Table unknown"), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, kiosk::applicationTitle());
        QCOMPARE(page(), int(TForm1::ScanPage));
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(form.DBCon.connected()); // left open until the next scan or the timer
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);

        useCatalogue(catalogue_->iniText());
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QCOMPARE(page(), int(TForm1::ResultPage));
        QVERIFY(!form.DBCon.connected());
    }

    void anUnreadableSettingsFileIsAnErrorForTheDefaultHandler() {
        TForm1& form = openForm();
        fs::remove(bin() / "dbConnection.ini");
        fs::create_directories(bin() / "dbConnection.ini"); // exists, cannot be read
        MessageBoxWatcher box;
        scan(fixture::milk);
        fs::remove_all(bin() / "dbConnection.ini");
        QCOMPARE(box.count, 1);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains("dbConnection.ini"), qPrintable(box.text));
        QCOMPARE(page(), int(TForm1::ScanPage));
        QVERIFY(!form.DBCon.connected());
    }

    // A box is drawn inside the kiosk's own window, so that no compositor
    // moves the keyboard away, and is modal there: keys aimed at the page go
    // to the box, clicks are dropped, the idle timer still runs beneath, and
    // Enter closes it with the keyboard back where the page wants it.
    void aBoxIsPartOfTheKioskWindowAndModalInIt() {
        TForm1& form = openForm();
        scan(fixture::milk); // result page, countdown running, focus in Edit2
        useCatalogue(replaceLine(catalogue_->iniText(), "port", "3059"));
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shownMessageBox();
            QVERIFY(box != nullptr);
            // Closed whatever the checks find, so that a failure cannot hang the test.
            const auto close = qScopeGuard([&] {
                if (shownMessageBox() == box)
                    box->button(QMessageBox::Ok)->click();
            });
            QVERIFY(!box->isWindow());
            QCOMPARE(box->window(), &form);
            QVERIFY(box->isAncestorOf(QApplication::focusWidget()));
            const QString before = ui().Edit2->text(); // the code that failed
            type(ui().Edit2, "46");                    // a scan made while the box shows
            QCOMPARE(ui().Edit2->text(), before);
            QTest::mouseClick(ui().Label_price, Qt::LeftButton);
            QVERIFY(shownMessageBox() == box);
            QMetaObject::invokeMethod(form.Timer1, "timeout"); // elapses beneath the box
            QCOMPARE(page(), int(TForm1::ScanPage));
            QVERIFY(shownMessageBox() == box);
            // The button keeps the focus, and with it the frame that says
            // Enter closes the box.
            QTRY_COMPARE(QApplication::focusWidget(), box->button(QMessageBox::Ok));
            checked = true;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(shownMessageBox() == nullptr);
        });
        scan(fixture::noVat);
        QVERIFY(checked);
        QVERIFY(shownMessageBox() == nullptr);
        verifyScanPageReady(); // the focus where the timer put it: Edit1
        useCatalogue(catalogue_->iniText());
        scan(fixture::noVat);
        QCOMPARE(page(), int(TForm1::ResultPage));
    }

    // Every kind of text at the kiosk's usual resolutions and at a scale of
    // 1.5 (1366x768 is then 911x512): a short one, lines that wrap, a path
    // with no blank to break at, and more lines than the screen holds.
    void aBoxIsDrawnWholeWhateverItsText_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error"); // the error box, with its icon
        QTest::addColumn<bool>("wholeText");
        const QString unreachable =
            QStringLiteral("Unable to complete network request to host \"127.0.0.1\".\n"
                           "-Failed to establish a connection.\n-Connection refused");
        const QString ioError =
            QStringLiteral("I/O error during \"open\" operation for file "
                           "\"/var/lib/firebird/3.0/data/catalogue.fdb\"\n"
                           "-Error while trying to open file\n-No such file or directory");
        const QString password =
            QStringLiteral("Your user name and password are not defined. Ask your database "
                           "administrator to set up a Firebird login.");
        QString path = QStringLiteral("/srv/shop0042/catalogues");
        while (path.size() < 300)
            path += QStringLiteral("/ArchivedCatalogueOfTheYear2026");
        path.truncate(300);
        const QString unbreakable =
            QStringLiteral("I/O error during \"open\" operation for file \"") + path +
            QStringLiteral("\"\n-Error while trying to open file\n-No such file or directory.");
        QStringList manyLines;
        for (int i = 1; i <= 80; ++i)
            manyLines << QStringLiteral("-line %1 of a long message").arg(i);
        const QString tall = manyLines.join(QLatin1Char('\n'));

        struct Screen {
            const char* name;
            QRect geometry;
            qreal scale;
        };
        const Screen screens[] = {{"1366x768", {0, 0, 1366, 768}, 1},
                                  {"1920x1080", {0, 0, 1920, 1080}, 1},
                                  {"1366x768 at 1.5", {0, 0, 1366, 768}, 1.5}};
        for (const Screen& screen : screens) {
            const auto row = [&](const char* text) {
                return &(QTest::addRow("%s, %s", text, screen.name)
                         << screen.geometry << screen.scale);
            };
            *row("short") << unreachable << false << true;
            *row("I/O error that wraps") << ioError << false << true;
            *row("wrong password, wraps") << password << false << true;
            *row("300-char path, error icon") << unbreakable << true << true;
            *row("taller than the screen") << tall << true << false;
        }
    }
    void aBoxIsDrawnWholeWhateverItsText() {
        QFETCH(QRect, screen);
        QFETCH(qreal, scale);
        QFETCH(QString, text);
        QFETCH(bool, error);
        QFETCH(bool, wholeText);
        PrimaryTestMonitor monitor(screen, scale);
        const auto closeForm = qScopeGuard([this] { form_.reset(); }); // before the monitor goes
        TForm1& form = openForm();
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        QCOMPARE(form.screen()->devicePixelRatio(), scale);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            const auto close = qScopeGuard([] {
                if (QMessageBox* box = shownMessageBox())
                    box->button(QMessageBox::Ok)->click();
            });
            verifyBoxIsWhole(form, error ? kiosk::withFullStop(text) : text, wholeText);
            checked = true;
        });
        if (error)
            kiosk::showError(std::runtime_error(text.toStdString()));
        else
            kiosk::showMessage(text);
        QVERIFY(checked);
        QVERIFY(shownMessageBox() == nullptr);
    }

    // A word about as wide as the screen, letter by letter: one that fits
    // Qt's own limit for a box but not the window's panel must break too.
    void aWordAsWideAsTheScreenBreaks() {
        PrimaryTestMonitor monitor(QRect(0, 0, 1366, 768), 1.5); // 911 px wide
        const auto closeForm = qScopeGuard([this] { form_.reset(); });
        TForm1& form = openForm();
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        const QFontMetrics metrics(QApplication::font("QLabel"));
        QString word = QStringLiteral("/srv/");
        while (metrics.horizontalAdvance(word) < form.width() - 200)
            word += QLatin1Char('k');
        int shown = 0;
        for (; metrics.horizontalAdvance(word) < form.width() + 40; word += QLatin1Char('k')) {
            bool checked = false;
            QTimer::singleShot(0, [&] {
                const auto close = qScopeGuard([] {
                    if (QMessageBox* box = shownMessageBox())
                        box->button(QMessageBox::Ok)->click();
                });
                verifyBoxIsWhole(form, word, true);
                checked = true;
            });
            kiosk::showMessage(word);
            QVERIFY2(checked,
                     qPrintable(QStringLiteral("a word of %1 characters").arg(word.size())));
            ++shown;
        }
        QVERIFY(shown > 20);
    }

    // A box raised before the kiosk window shows is a window of its own,
    // centred on the screen and wholly on it.
    void aBoxBeforeTheWindowShowsIsWholeOnTheScreen() {
        PrimaryTestMonitor monitor(QRect(0, 0, 1366, 768), 1.5);
        form_ = std::make_unique<TForm1>(); // the message host, not shown yet
        const auto closeForm = qScopeGuard([this] { form_.reset(); });
        const QString text =
            QStringLiteral("I/O error during \"open\" operation for file \"/srv/") +
            QString(300, QLatin1Char('k')) + QStringLiteral(".fdb\"");
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shownMessageBox();
            QVERIFY(box != nullptr);
            const auto close = qScopeGuard([box] { box->button(QMessageBox::Ok)->click(); });
            QVERIFY(box->isWindow());
            const QRect screen = box->screen()->geometry();
            QVERIFY2(
                screen.contains(box->frameGeometry()),
                qPrintable("box " + describe(box->frameGeometry()) + " on " + describe(screen)));
            QVERIFY(qAbs(box->geometry().center().x() - screen.center().x()) <= 1);
            const QLabel* label = shownText(*box);
            QVERIFY(label != nullptr);
            verifyTextIsWhole(*label, text);
            checked = true;
        });
        kiosk::showMessage(text);
        QVERIFY(checked);
    }

    // The server's own texts, through a scan, on the smallest screen the
    // kiosk is made for: 1366x768 at a scale of 1.5.
    void theServersErrorsAreDrawnWhole_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing database under a realistic path")
            << "database"
            << "/var/lib/firebird/3.0/data/catalogue.fdb"
            << "I/O error during \"open\" operation for file "
               "\"/var/lib/firebird/3.0/data/catalogue.fdb\"";
        QTest::newRow("wrong password") << "password"
                                        << "not-the-password"
                                        << "Your user name and password are not defined.";
        QTest::newRow("catalogue without its tables (error box)")
            << QString() << QString() << "Table unknown";
    }
    void theServersErrorsAreDrawnWhole() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        PrimaryTestMonitor monitor(QRect(0, 0, 1366, 768), 1.5);
        const auto closeForm = qScopeGuard([this] { form_.reset(); });
        TForm1& form = openForm();
        QTRY_COMPARE(form.geometry(), form.screen()->geometry());
        useCatalogue(key.isEmpty() ? noTables_->iniText()
                                   : replaceLine(catalogue_->iniText(), key.toStdString(),
                                                 value.toStdString()));
        QString shown;
        QTimer::singleShot(0, [&] {
            const auto close = qScopeGuard([] {
                if (QMessageBox* box = shownMessageBox())
                    box->button(QMessageBox::Ok)->click();
            });
            QMessageBox* box = shownMessageBox();
            QVERIFY(box != nullptr);
            shown = box->text();
            verifyBoxIsWhole(form, shown, true);
        });
        scan(fixture::milk);
        QVERIFY2(shown.contains(expected), qPrintable(shown));
        QVERIFY(shownMessageBox() == nullptr);
    }

    // The fields are emptied without undo history: Ctrl+Z cannot bring a
    // scanned code back, and nothing piles up scan after scan.
    void emptiedFieldsKeepNoHistory() {
        TForm1& form = openForm();
        auto noHistory = [&] {
            return !ui().Edit1->isUndoAvailable() && !ui().Edit2->isUndoAvailable() &&
                   !ui().Edit1->isRedoAvailable() && !ui().Edit2->isRedoAvailable();
        };
        scan(fixture::milk); // found: focus in Edit2
        QVERIFY(noHistory());
        scan(fixture::noVat); // typed into Edit2
        QVERIFY(noHistory());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(ui().Edit2->text().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the empty code
        verifyScanPageReady();
        scan(fixture::sharedBarcode); // not found: the focus stays in Edit1
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(noHistory());
        type(ui().Edit1, "4600");
        QTest::qWait(300);                                 // a leftover, not a code being typed
        QMetaObject::invokeMethod(form.Timer1, "timeout"); // the timer empties as well
        QVERIFY(ui().Edit1->text().isEmpty());
        QVERIFY(noHistory());
    }

    // Catalogue data, settings values and error texts are shown as text.
    // The page's labels remember their heights for a width; after each change
    // that moves the text a label without a fixed height must answer as
    // QLabel does, or the page would clip a name or leave a gap under it.
    void wrappedLabelsAnswerAsQLabel() {
        kiosk::WrappedLabel wrapped;
        QLabel plain;
        const std::function<void(QLabel&)> changes[] = {
            [](QLabel& l) {
                l.setWordWrap(true);
                l.setText(QStringLiteral("Шоколад молочный с фундуком"));
            },
            [](QLabel& l) {
                l.setText(QStringLiteral("Шоколад молочный с цельным фундуком и изюмом, в "
                                         "подарочной упаковке, набор из двенадцати плиток"));
            },
            [](QLabel& l) {
                QFont font = l.font();
                font.setPointSize(32);
                l.setFont(font);
            },
            [](QLabel& l) { l.setStyleSheet(QStringLiteral("margin: 3px 60px;")); },
            [](QLabel& l) { l.setContentsMargins(40, 0, 40, 0); },
            [](QLabel& l) { l.setIndent(300); },
            [](QLabel& l) { l.setMargin(30); },
            [](QLabel& l) { l.setWordWrap(false); },
            [](QLabel& l) { l.setText(QString()); },
        };
        for (const auto& change : changes) {
            change(wrapped);
            change(plain);
            wrapped.ensurePolished();
            plain.ensurePolished();
            for (const int width : {400, 900, 1366, 400, 900, 1366})
                QCOMPARE(wrapped.heightForWidth(width), plain.heightForWidth(width));
        }
    }

    // Labels that skip their size hints where a layout cannot use them
    // (price: fixed height, name: Ignored both ways) end up where QLabels
    // would, beside labels whose hints count, whatever the texts and width.
    void wrappedLabelsAreLaidOutAsQLabels() {
        struct Row {
            QSizePolicy::Policy horizontal, vertical;
            int fixedWidth, fixedHeight; // 0: none
            int stretch, points;
        };
        const Row rows[] = {{QSizePolicy::Ignored, QSizePolicy::Fixed, 0, 132, 0, 64},
                            {QSizePolicy::Ignored, QSizePolicy::Preferred, 0, 0, 0, 14},
                            {QSizePolicy::Ignored, QSizePolicy::Ignored, 0, 0, 1, 32},
                            {QSizePolicy::Preferred, QSizePolicy::Preferred, 0, 0, 0, 14},
                            {QSizePolicy::Preferred, QSizePolicy::Ignored, 300, 0, 0, 14}};
        const auto build = [&rows](QWidget& page, auto* kind) {
            using Label = std::remove_pointer_t<decltype(kind)>;
            auto* layout = new QVBoxLayout(&page);
            for (const Row& row : rows) {
                auto* label = new Label;
                label->setWordWrap(true);
                label->setSizePolicy(row.horizontal, row.vertical);
                if (row.fixedWidth != 0)
                    label->setFixedWidth(row.fixedWidth);
                if (row.fixedHeight != 0)
                    label->setFixedHeight(row.fixedHeight);
                QFont font = label->font();
                font.setPointSize(row.points);
                label->setFont(font);
                layout->addWidget(label, row.stretch);
            }
        };
        QWidget wrappedPage, plainPage;
        build(wrappedPage, static_cast<kiosk::WrappedLabel*>(nullptr));
        build(plainPage, static_cast<QLabel*>(nullptr));
        const QString name = longestName();
        const QStringList texts[] = {
            {QStringLiteral("22 328 сум"), QStringLiteral("С учетом НДС"),
             QStringLiteral("Молоко 1 л"), QStringLiteral("ШТРИХ-КОД: 4601234000017"),
             QStringLiteral("Остаток: 12")},
            {name, name, name, name, name},
            {QString(), QString(), QString(), QString(), QString()},
            {QStringLiteral("Товар не найден"), QString(), name, QString(), name}};
        for (const QStringList& shown : texts)
            for (const QSize size : {QSize(911, 512), QSize(1366, 768), QSize(768, 1366)}) {
                for (QWidget* page : {&wrappedPage, &plainPage}) {
                    const QList<QLabel*> labels = page->findChildren<QLabel*>();
                    for (qsizetype i = 0; i < labels.size(); ++i)
                        labels[i]->setText(shown[i]);
                    page->resize(size);
                    page->layout()->activate();
                }
                const QList<QLabel*> wrapped = wrappedPage.findChildren<QLabel*>();
                const QList<QLabel*> plain = plainPage.findChildren<QLabel*>();
                for (qsizetype i = 0; i < wrapped.size(); ++i)
                    QCOMPARE(wrapped[i]->geometry(), plain[i]->geometry());
                QCOMPARE(wrappedPage.minimumSize(), plainPage.minimumSize());
            }
    }

    void markupIsShownAsText() {
        openForm("[MAIN]\ncurrency_name=<i>сум</i>\n");
        scan(QString::fromUtf8(markupCode));
        QCOMPARE(page(), int(TForm1::ResultPage));
        QCOMPARE(ui().label_name->text(), QString::fromUtf8(markupName));
        QCOMPARE(ui().Label_price->text(), QStringLiteral("7 <i>сум</i>"));
        QCOMPARE(ui().label_barcode->text(),
                 QStringLiteral("ШТРИХ-КОД: ") + QString::fromUtf8(markupCode));
        for (QLabel* label :
             std::initializer_list<QLabel*>{ui().label_name, ui().Label_price, ui().label_barcode,
                                            ui().Label_vat, ui().label_main, ui().Label9})
            QCOMPARE(label->textFormat(), Qt::PlainText);

        useCatalogue(replaceLine(catalogue_->iniText(), "database",
                                 "/no/<b>such</b>/<font color=red>x</font>.fdb"));
        Qt::TextFormat boxFormat = Qt::AutoText;
        QString boxLabelText;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shownMessageBox();
            QVERIFY(box != nullptr);
            boxFormat = box->textFormat();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                boxLabelText = label->text();
            QVERIFY(box->textFormat() == Qt::PlainText);
            box->button(QMessageBox::Ok)->click();
        });
        scan(fixture::milk);
        QCOMPARE(boxFormat, Qt::PlainText);
        QVERIFY2(boxLabelText.contains("/no/<b>such</b>/<font color=red>x</font>.fdb"),
                 qPrintable(boxLabelText));
    }

    // A monitor attached after start that becomes the primary screen, a
    // change of its resolution, and its removal: the window covers the
    // primary screen each time.
    void theWindowFollowsThePrimaryScreen() {
        QScreen* offscreen = QGuiApplication::primaryScreen();
        auto* first = new TestMonitor(QRect(0, 0, 1024, 768));
        QWindowSystemInterface::handleScreenAdded(first, true);
        kioskLog().clear();
        TForm1& form = openForm();
        QCOMPARE(form.geometry(), QRect(0, 0, 1024, 768));

        auto* attached = new TestMonitor(QRect(1024, 0, 1280, 1024));
        QWindowSystemInterface::handleScreenAdded(attached, true);
        QTRY_COMPARE(form.geometry(), QRect(1024, 0, 1280, 1024));
        QCOMPARE(form.screen(), attached->screen());

        attached->resize(QRect(1024, 0, 1920, 1080));
        QTRY_COMPARE(form.geometry(), QRect(1024, 0, 1920, 1080));

        QWindowSystemInterface::handleScreenRemoved(attached); // deletes it
        QTRY_COMPARE(form.geometry(), QRect(0, 0, 1024, 768));
        QVERIFY(form.isVisible());
        // One log line a change: start, attached, resized, removed.
        QCOMPARE(kioskLog().filter("kiosk.screen: covering screen").size(), 4);
        scan(fixture::milk); // still the kiosk, with the keyboard
        QCOMPARE(page(), int(TForm1::ResultPage));

        form_.reset();
        QWindowSystemInterface::handlePrimaryScreenChanged(offscreen->handle());
        QWindowSystemInterface::handleScreenRemoved(first);
    }

    // One line per event for the admin, detail by category; never the password.
    void theLogTellsTheAdminWhatHappened() {
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.scan.debug=true"));
        kioskLog().clear();
        openForm("[MAIN]\nprice_type=2.0\ncurrency_name=UZS\n");
        scan(fixture::milk);
        scan(fixture::sharedBarcode);
        const std::string password = serverAccess().password;
        useCatalogue(replaceLine(catalogue_->iniText(), "port", "3059") + "databse=x\n" +
                     "password: " + password + "\npassword\t" + password + "\nPassword " +
                     password + "\n");
        MessageBoxWatcher box;
        scan(fixture::noVat);
        QCOMPARE(box.count, 1);
        QLoggingCategory::setFilterRules(QString());

        const QString log = kioskLog().join(QLatin1Char('\n'));
        for (const char* expected : {
                 "kiosk.settings: config.ini: price_type=1 (default)",
                 "kiosk.settings: config.ini: currency_name=UZS (line 3)",
                 "kiosk.settings: config.ini:2: price_type=2.0: not a whole number, 1 used",
                 "kiosk.settings: dbConnection.ini: password=******** (line",
                 "kiosk.scan: code \"4600000000011\": found, ",
                 "kiosk.scan: code \"4600000000073\": not found (2 rows), ",
                 "kiosk.settings: dbConnection.ini:9: unknown key, ignored",
                 "kiosk.settings: dbConnection.ini:10: password: no \"=\" after the name",
                 "kiosk.settings: dbConnection.ini:11: password: no \"=\" after the name",
                 "kiosk.settings: dbConnection.ini:12: Password: no \"=\" after the name",
                 "kiosk.scan: code \"4600000000028\": connection failed, ",
                 "kiosk.message: message box: Unable to complete network request to host "
                 "\"127.0.0.1\". | -Failed to establish a connection.",
             })
            QVERIFY2(log.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!log.contains(QString::fromStdString(serverAccess().password)));
        for (const QString& line : kioskLog())
            QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
    }

    // Slips that put the password elsewhere in dbConnection.ini: "=" in it,
    // glued to the name, wrapped, a line break lost. None of it reaches the
    // log, at start or when the file changes.
    void aPasswordWrittenByMistakeStaysOutOfTheLog() {
        kioskLog().clear();
        useCatalogue(
            replaceLine(catalogue_->iniText(), "connection_timeout", "10 password=Sekr3tMerged") +
            "password Sekr3tB==\nPASSWORDSekr3tGlued\nSekr3tOwn\n");
        openForm();
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        useCatalogue(catalogue_->iniText() + "connection_timeout=10 PASSWORD=Sekr3tLater\n");
        scan(fixture::milk);
        QCOMPARE(page(), int(TForm1::ResultPage));
        // The client's message quotes the database name.
        useCatalogue(replaceLine(catalogue_->iniText(), "database", "/no/such password=Sekr3tDb"));
        MessageBoxWatcher box;
        scan(fixture::milk);
        QCOMPARE(box.count, 1);
        QVERIFY2(box.text.contains(QStringLiteral("/no/such ********")), qPrintable(box.text));

        for (const QString& line : kioskLog())
            QVERIFY2(!line.contains(QStringLiteral("Sekr3t")), qPrintable(line));
        const QString log = kioskLog().join(QLatin1Char('\n'));
        for (const char* expected : {
                 "kiosk.settings: dbConnection.ini: connection_timeout=10 ******** (line 8)",
                 "kiosk.settings: dbConnection.ini:8: connection_timeout: shown up to "
                 "\"password\" only",
                 "kiosk.settings: dbConnection.ini:9: password: no \"=\" after the name",
                 "kiosk.settings: dbConnection.ini:10: unknown key, ignored",
                 "kiosk.settings: dbConnection.ini:11: unknown key, ignored",
                 "kiosk.settings: dbConnection.ini:9: connection_timeout: shown up to "
                 "\"password\" only",
             })
            QVERIFY2(log.contains(QString::fromUtf8(expected)), expected);
    }

    void messageBoxTitleAndFullStop_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title") << "VelmarPriceChecker"
                               << "Velmarpricechecker";
        QTest::newRow("title with dots") << "VelmarPriceChecker.v2.exe"
                                         << "Velmarpricechecker";
        QTest::newRow("title Cyrillic") << "КИОСК.bin"
                                        << "Киоск";
    }
    void messageBoxTitleAndFullStop() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(kiosk::applicationTitle(input), expected);
    }

    void fullStopRule() {
        QCOMPARE(kiosk::withFullStop("Table unknown"), QStringLiteral("Table unknown."));
        QCOMPARE(kiosk::withFullStop("column 85"), QStringLiteral("column 85."));
        QCOMPARE(kiosk::withFullStop("done."), QStringLiteral("done."));
        QCOMPARE(kiosk::withFullStop("what?!"), QStringLiteral("what?!"));
        QCOMPARE(kiosk::withFullStop("(x)"), QStringLiteral("(x)"));
        QCOMPARE(kiosk::withFullStop("Ошибка"), QStringLiteral("Ошибка."));
        QCOMPARE(kiosk::withFullStop(""), QString());
    }
};

int main(int argc, char** argv) {
    ::setenv("LC_ALL", "C.UTF-8", 1); // fixed separators for the price texts
    QApplication application(argc, argv);
    kiosk::applyWindows10Style(application);
    KioskWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "kiosk_window_tests.moc"
