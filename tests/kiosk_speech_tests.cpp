// The window's spoken answers, driven with key events on the offscreen
// platform against the test server's catalogue: what each outcome says,
// through a synthesizer of the test's own that speaks until told to stop
// (the seam the window's voice takes), and through the machine's own,
// espeak-ng into a stand-in for a sound card (support/SpeechSink.h).
#include "ErrorHandler.h"
#include "Unit1.h"
#include "catalogue/ConnectionSetup.h"
#include "localcopy/LocalCopy.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsPaths.h"
#include "support/FaultProxy.h"
#include "support/SpeechSink.h"
#include "support/TestCatalogue.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

QMutex logMutex;
QStringList kioskLog; // guarded by logMutex: the synthesizer's thread writes too
QtMessageHandler previousHandler = nullptr;
void keepKioskLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category).startsWith("kiosk.")) {
        QMutexLocker lock(&logMutex);
        kioskLog << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    } else {
        previousHandler(type, context, message);
    }
}
QString logText() {
    QMutexLocker lock(&logMutex);
    return kioskLog.join(u'\n');
}

// Closes every message box with Enter, as the next scan's Enter would.
class BoxCloser : public QObject {
public:
    BoxCloser() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    ++count;
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    return;
                }
        });
        poll_.start(20);
    }
    int count = 0;

private:
    QTimer poll_;
};

// A synthesizer that says nothing aloud: it notes each text, and while held
// it "speaks" until overtaken, as a long utterance would; its start can be
// held too, as an engine that hangs loading. The record outlives the
// synthesizer, which the voice owns.
struct Record {
    std::mutex mutex;
    std::condition_variable released;
    QStringList said; // each text as its utterance began
    QStringList cut;  // each text whose utterance was overtaken
    bool holdSpeech = false;
    bool holdStart = false;
    int made = 0;

    QStringList saidNow() {
        std::lock_guard lock(mutex);
        return said;
    }
    QStringList cutNow() {
        std::lock_guard lock(mutex);
        return cut;
    }
    void hold() {
        std::lock_guard lock(mutex);
        holdSpeech = true;
    }
    void release() {
        std::lock_guard lock(mutex);
        holdSpeech = holdStart = false;
        released.notify_all();
    }
};

class FakeSynthesizer : public speech::Synthesizer {
public:
    explicit FakeSynthesizer(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    bool start() override {
        std::unique_lock lock(record_->mutex);
        record_->released.wait(lock, [this] { return !record_->holdStart; });
        return true;
    }
    void speak(const std::string& text, const speech::Overtaken& overtaken) override {
        std::unique_lock lock(record_->mutex);
        record_->said << QString::fromStdString(text);
        while (record_->holdSpeech && !overtaken())
            record_->released.wait_for(lock, std::chrono::milliseconds(1));
        if (overtaken()) {
            record_->cut << QString::fromStdString(text);
            QMutexLocker logLock(&logMutex);
            kioskLog << QStringLiteral("test: cut ") + QString::fromStdString(text);
        }
    }

private:
    std::shared_ptr<Record> record_;
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

constexpr const char* longName =
    "Шоколад молочный «Красный Октябрь» с цельным фундуком и изюмом, Шоколад молочный «Красный "
    "Октябрь» с цельным фундуком и изюмом";
constexpr const char* longNameCode = "4600000009982";

const QString milkSaid = QStringLiteral(
    "двадцать две тысячи триста двадцать восемь сумов. С учётом НДС. Молоко «Домик в деревне» "
    "3,2% 1 л");
const QString noConnectionSaid =
    QStringLiteral("Нет связи с каталогом цен. Обратитесь к сотруднику магазина.");

} // namespace

class KioskSpeechTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchCatalogue> catalogue_;
    std::unique_ptr<ScratchCatalogue> noTables_;
    std::unique_ptr<TForm1> form_;
    std::shared_ptr<Record> record_;

    static fs::path bin() { return settings::settingsFolder(); }
    void useCatalogue(const std::string& connectionIni) {
        writeFile(bin() / "dbConnection.ini", connectionIni);
    }
    // A closed port on this machine: the connection fails at once.
    std::string unreachable() const { return replaceLine(catalogue_->iniText(), "port", "1"); }

    // The window with these display settings; its voice speaks through the
    // test's synthesizer unless `machineVoice`.
    TForm1& openForm(const std::string& configIni, bool machineVoice = false,
                     bool holdStart = false) {
        writeFile(bin() / "config.ini", configIni);
        form_ = std::make_unique<TForm1>();
        record_ = std::make_shared<Record>();
        record_->holdStart = holdStart; // before the voice's thread starts
        if (!machineVoice)
            form_->Speech.useSynthesizer([record = record_](const speech::VoiceSettings&) {
                std::lock_guard lock(record->mutex);
                ++record->made;
                return std::make_unique<FakeSynthesizer>(record);
            });
        form_->copyLookupProgram = QStringLiteral(PRICE_LOOKUP_PATH);
        showOnWholeScreen(*form_);
        if (!QTest::qWaitForWindowActive(form_.get()))
            qWarning("window not active");
        return *form_;
    }
    void scan(const QString& code) {
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QWidget* field = QApplication::focusWidget();
        QVERIFY(field != nullptr);
        for (const QChar c : code)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    Ui::TForm1& ui() { return *form_->ui; }
    void closeForm() {
        if (record_)
            record_->release(); // a held synthesizer lets its voice end
        form_.reset();
    }

private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(keepKioskLog);
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "speech")));
        noTables_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "speech_empty")), false);
        noTables_->admin().execute("drop table ctlg_itm_barcodes_ref");
        catalogue::Connection& admin = catalogue_->admin();
        admin.execute(std::string("insert into CTLG_ITM_ITEMS_REF values (9982, 'L', '") +
                      longName + "', 12, 0)");
        admin.execute(std::string("insert into ctlg_itm_barcodes_ref values (9982, 9982, '") +
                      longNameCode + "', 0)");
        admin.execute("insert into CTLG_ITM_PRICES_REF values (9982, 9982, 1, 48750)");
        admin.execute("insert into CTLG_ITM_ITEMS_REF values (9999, 'M', '<b>Bold</b> & Co', "
                      "12, 0)");
        admin.execute("insert into ctlg_itm_barcodes_ref values (9999, 9999, '4600000009999', 0)");
        admin.execute("insert into CTLG_ITM_PRICES_REF values (9999, 9999, 1, 7)");
    }
    void cleanupTestCase() {
        closeForm();
        catalogue_.reset();
        noTables_.reset();
        fs::remove_all(bin());
    }
    void init() {
        useCatalogue(catalogue_->iniText());
        QLoggingCategory::setFilterRules(QStringLiteral("kiosk.speech.text.debug=true"));
        QMutexLocker lock(&logMutex);
        kioskLog.clear();
    }
    void cleanup() {
        closeForm();
        QLoggingCategory::setFilterRules(QString());
        qunsetenv("LC_ALL");
    }

    // Each outcome's words, built from the values behind the page: the
    // price as a number in words (grouped on the page by Russian regional
    // settings, never read from there), its currency agreeing with it.
    void eachOutcomeIsSaid_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("reachable"); // false: the catalogue's server cannot be reached
        QTest::addColumn<bool>("tables");    // false: the lookup's statement fails
        QTest::addColumn<QString>("said");
        const QString on = QStringLiteral("[MAIN]\nspeak=1\n");
        QTest::newRow("found") << on << fixture::milk << true << true << milkSaid;
        QTest::newRow("sold without VAT, a fraction")
            << on << fixture::noVat << true << true
            << "тысяча двести тридцать четыре сума пятьдесят тийинов. Без НДС. Хлеб без НДС";
        QTest::newRow("a price below one")
            << on << fixture::nullVat << true << true
            << "двадцать пять тийинов. С учётом НДС. Соль поваренная";
        QTest::newRow("negative") << on << fixture::negativePrice << true << true
                                  << "минус пять сумов. С учётом НДС. Возврат тары";
        QTest::newRow("roubles") << on + "currency_name=руб.\n"
                                 << fixture::milk << true << true
                                 << "двадцать две тысячи триста двадцать восемь рублей. С учётом "
                                    "НДС. Молоко «Домик в деревне» 3,2% 1 л";
        QTest::newRow("markup in the name, as it stands")
            << on << "4600000009999" << true << true
            << "семь сумов. С учётом НДС. <b>Bold</b> & Co";
        QTest::newRow("not found, no text")
            << on << fixture::sharedBarcode << true << true << "Товар не найден.";
        QTest::newRow("not found, its text") << on + "not_found_text=ТОВАР НЕ НАЙДЕН\n"
                                             << "12345" << true << true << "ТОВАР НЕ НАЙДЕН.";
        QTest::newRow("no connection: the box")
            << on << fixture::milk << false << true << noConnectionSaid;
        QTest::newRow("the lookup failed: the error box")
            << on << fixture::milk << true << false
            << "Ошибка при поиске цены. Обратитесь к сотруднику магазина.";
    }
    void eachOutcomeIsSaid() {
        QFETCH(QString, config);
        QFETCH(QString, code);
        QFETCH(bool, reachable);
        QFETCH(bool, tables);
        QFETCH(QString, said);
        if (!reachable)
            useCatalogue(unreachable());
        if (!tables)
            useCatalogue(noTables_->iniText());
        qputenv("LC_ALL", "ru_RU.UTF-8"); // the page groups the price: "22 328 сум"
        openForm(config.toStdString());
        BoxCloser boxes;
        scan(code);
        QTRY_COMPARE(record_->saidNow(), QStringList{said});
        QCOMPARE(boxes.count, reachable && tables ? 0 : 1);
        QVERIFY2(logText().contains("kiosk.speech.text: saying " + said), qPrintable(logText()));
        if (QTest::currentDataTag() == QLatin1String("found")) // grouped on the page only
            QVERIFY2(ui().Label_price->text() != QStringLiteral("22328 сум") &&
                         ui().Label_price->text().startsWith(QStringLiteral("22")),
                     qPrintable(ui().Label_price->text()));
    }

    // speak=0, or no key: no voice is made, nothing is said, whatever the outcome.
    void silentWithoutSpeak() {
        for (const char* config : {"[MAIN]\n", "[MAIN]\nspeak=0\nspeech_voice=ru\n"}) {
            TForm1& form = openForm(config);
            BoxCloser boxes;
            scan(fixture::milk);
            scan(fixture::sharedBarcode);
            useCatalogue(unreachable());
            scan(fixture::milk);
            QTRY_COMPARE(boxes.count, 1);
            QVERIFY(form.Speech.voice() == nullptr);
            QCOMPARE(record_->made, 0);
            QVERIFY(!logText().contains(QStringLiteral("kiosk.speech")));
            useCatalogue(catalogue_->iniText());
            closeForm();
        }
    }

    // While the server is away, the copy's answer says that it is the copy's.
    void theLocalCopySaysSo() {
        const fs::path copy = bin().parent_path() / "speech-copy.fdb";
        {
            catalogue::Connection server;
            catalogue::configureConnection(server,
                                           settings::MemIniFile::fromBytes(catalogue_->iniText()));
            server.open();
            fs::remove(copy);
            catalogue::makeLocalCopy(server, copy, [](const std::string&) {});
        }
        openForm("[MAIN]\nspeak=1\noffline_snapshot=" + copy.string() + "\n");
        useCatalogue(unreachable());
        scan(fixture::noVat);
        QTRY_COMPARE(record_->saidNow().size(), 1);
        QVERIFY(ui().label_copy->isVisible());
        scan(fixture::sharedBarcode);
        QTRY_COMPARE(record_->saidNow(),
                     (QStringList{"тысяча двести тридцать четыре сума пятьдесят тийинов. Без НДС. "
                                  "Цена по копии каталога. Хлеб без НДС",
                                  "Товар не найден. Поиск по копии каталога."}));
        closeForm();
        fs::remove(copy);
    }

    // A new scan cuts what is being said at its Return, before its lookup
    // (here one that waits a second for a server that never answers); the
    // same product scanned again says its answer again, from its start.
    void aNewScanCutsAtOnceAndTheSameProductRepeats() {
        openForm("[MAIN]\nspeak=1\n");
        record_->hold();
        scan(fixture::milk);
        QTRY_COMPARE(record_->saidNow(), QStringList{milkSaid});
        scan(fixture::milk);
        QTRY_COMPARE(record_->saidNow(), (QStringList{milkSaid, milkSaid}));
        QCOMPARE(record_->cutNow(), QStringList{milkSaid});

        FaultProxy proxy;
        proxy.setMode(FaultProxy::Mode::Silent);
        useCatalogue(
            replaceLine(replaceLine(catalogue_->iniText(), "port", std::to_string(proxy.port())),
                        "connection_timeout", "1"));
        QLoggingCategory::setFilterRules(
            QStringLiteral("kiosk.speech.text.debug=true\nkiosk.scan.debug=true"));
        BoxCloser boxes;
        scan(fixture::milk);
        QTRY_COMPARE(boxes.count, 1);
        QTRY_COMPARE(record_->cutNow(), (QStringList{milkSaid, milkSaid}));
        const QString log = logText();
        const qsizetype cut = log.lastIndexOf(QStringLiteral("test: cut "));
        const qsizetype outcome = log.indexOf(QStringLiteral("connection failed"));
        QVERIFY2(cut >= 0 && outcome > cut, qPrintable(log));
        QTRY_COMPARE(record_->saidNow().last(), noConnectionSaid);
    }

    // The return to the prompt ten seconds after the answer leaves it to be
    // said to its end: a long name takes longer than ten seconds to say.
    void theReturnToThePromptDoesNotCutTheAnswer() {
        TForm1& form = openForm("[MAIN]\nspeak=1\n");
        record_->hold();
        scan(fixture::milk);
        QTRY_COMPARE(record_->saidNow().size(), 1);
        QMetaObject::invokeMethod(form.Timer1, "timeout");
        QCOMPARE(ui().PageControl1->currentIndex(), int(TForm1::ScanPage));
        QTest::qWait(100);
        QVERIFY(record_->cutNow().isEmpty());
        QVERIFY(!form.Speech.voice()->quiet());
    }

    // A synthesizer that hangs, loading or speaking, never holds up a scan:
    // each scan is answered on the page as without speech.
    void aHangingSynthesizerNeverHoldsUpTheWindow() {
        for (const bool inStart : {true, false}) {
            TForm1& form = openForm("[MAIN]\nspeak=1\nnot_found_text=НЕТ\n", false, inStart);
            if (!inStart)
                record_->hold();
            BoxCloser boxes;
            for (const char* code : {fixture::milk, "nothing", fixture::noVat, fixture::milk}) {
                scan(QString::fromUtf8(code));
                QCOMPARE(ui().PageControl1->currentIndex(), int(TForm1::ResultPage));
            }
            QCOMPARE(ui().label_name->text(), QStringLiteral("Молоко «Домик в деревне» 3,2% 1 л"));
            useCatalogue(unreachable());
            scan(fixture::milk);
            QTRY_COMPARE(boxes.count, 1);
            QMetaObject::invokeMethod(form.Timer1, "timeout");
            QCOMPARE(ui().PageControl1->currentIndex(), int(TForm1::ScanPage));
            QVERIFY(!form.Speech.voice()->quiet());
            useCatalogue(catalogue_->iniText());
            closeForm();
        }
    }

    // The machine's voice, heard through the stand-in sound card: each
    // outcome's speech for its length; a second scan cuts the first answer;
    // speak=0 opens no sound device. A voice that cannot speak is logged
    // once and shows no box.
    void theMachineVoiceIsHeard() {
        SpeechSink sink(fs::temp_directory_path() /
                            ("kiosk-speech-window-" + std::to_string(::getpid())),
                        PACED_SINK_PATH);
        openForm("[MAIN]\nspeak=1\n", true);
        BoxCloser boxes;
        const auto spoken = [&](int stream) -> Audio {
            if (!QTest::qWaitFor(
                    [&] { return form_->Speech.voice()->quiet() && sink.ended(stream); }, 60000))
                qWarning("stream %d did not end", stream);
            return sink.audio(stream);
        };
        scan(fixture::milk);
        const Audio found = spoken(1);
        scan(fixture::sharedBarcode);
        const Audio notFound = spoken(2);
        useCatalogue(unreachable());
        scan(fixture::milk);
        const Audio box = spoken(3);
        QCOMPARE(boxes.count, 1);
        // About 175 words a minute: 15 words, 2, 9.
        const struct {
            const Audio& audio;
            double words;
        } heard[] = {{found, 15}, {notFound, 2}, {box, 9}};
        for (const auto& [audio, words] : heard) {
            QVERIFY2(audio.seconds > words * 60 / 175 * 0.5 &&
                         audio.seconds < words * 60 / 175 * 1.5 + 0.5,
                     qPrintable(QString::number(audio.seconds)));
            QVERIFY(audio.voicedShare > 0.5);
        }

        useCatalogue(catalogue_->iniText());
        scan(QString::fromLatin1(longNameCode)); // stream 4, cut by the next scan
        QTRY_VERIFY_WITH_TIMEOUT(sink.bytes(4) >= 2 * speechSampleRate, 60000);
        scan(fixture::milk);
        const Audio second = spoken(5);
        QVERIFY(second.voicedShare > 0.5);
        QVERIFY2(sink.audio(4).seconds < 4, qPrintable(QString::number(sink.audio(4).seconds)));
        QCOMPARE(sink.streams(), 5);
        QVERIFY(!logText().contains(QStringLiteral("no sound device")));
        closeForm();

        openForm("[MAIN]\nspeak=0\n", true);
        scan(fixture::milk);
        scan(fixture::sharedBarcode);
        QTest::qWait(200);
        QCOMPARE(sink.streams(), 5);
        closeForm();

        {
            QMutexLocker lock(&logMutex);
            kioskLog.clear();
        }
        openForm("[MAIN]\nspeak=1\nspeech_voice=xx-no-such\n", true);
        BoxCloser noBox;
        scan(fixture::milk);
        scan(fixture::noVat);
        QTRY_VERIFY(form_->Speech.voice()->quiet());
        QCOMPARE(ui().label_name->text(), QStringLiteral("Хлеб без НДС"));
        QCOMPARE(noBox.count, 0);
        QCOMPARE(logText().count(QStringLiteral("espeak-ng has no voice xx-no-such")), 1);
        QCOMPARE(sink.streams(), 5);
    }
};

QTEST_MAIN(KioskSpeechTest)
#include "kiosk_speech_tests.moc"
