#include "DemoCatalogue.h"

#include "catalogue/BarcodeLookup.h"

#include <array>
#include <string_view>

namespace demo {
namespace {

constexpr std::array<std::string_view, 20> goods = {"Молоко",       "Кефир",
                                                    "Сметана",      "Творог",
                                                    "Сыр",          "Хлеб",
                                                    "Батон",        "Печенье",
                                                    "Шоколад",      "Чай",
                                                    "Кофе",         "Сахар",
                                                    "Рис",          "Гречка",
                                                    "Макароны",     "Масло подсолнечное",
                                                    "Сок яблочный", "Вода минеральная",
                                                    "Конфеты",      "Йогурт"};
constexpr std::array<std::string_view, 12> makers = {
    "«Весёлый молочник»", "«Простоквашино»", "«Бабаевский»",    "«Красный Октябрь»",
    "«Гринфилд»",         "«Самарканд»",     "«Ташкентский»",   "«Домашний»",
    "«Золотая нива»",     "«Сибирская»",     "«Лесная сказка»", "«Фруктовый сад»"};
constexpr std::array<std::string_view, 8> sizes = {"1 л",  "0,5 л", "250 г", "500 г",
                                                   "1 кг", "900 г", "200 г", "1,5 л"};

// Collects inserts into EXECUTE BLOCKs, under the statement size limit and
// the limit of 256 table contexts in one statement.
class Batch {
public:
    explicit Batch(catalogue::Connection& connection) : connection_(connection) {}
    ~Batch() = default;
    void add(const std::string& statement) {
        body_ += statement + ";\n";
        if (++count_ == 200 || body_.size() > 40000)
            flush();
    }
    void flush() {
        if (body_.empty())
            return;
        connection_.execute("execute block as begin\n" + body_ + "end");
        body_.clear();
        count_ = 0;
    }

private:
    catalogue::Connection& connection_;
    std::string body_;
    int count_ = 0;
};

struct Product {
    int id;
    std::string name;
    std::string vat; // SQL literal
    int deleted;
};

void addProduct(Batch& batch, const Product& p) {
    batch.add("insert into CTLG_ITM_ITEMS_REF values (" + std::to_string(p.id) + ", 'ART-" +
              std::to_string(p.id) + "', " + quoted(p.name) + ", " + p.vat + ", " +
              std::to_string(p.deleted) + ")");
}

void addBarcode(Batch& batch, int id, int item, const std::string& code, int deleted) {
    batch.add("insert into ctlg_itm_barcodes_ref values (" + std::to_string(id) + ", " +
              std::to_string(item) + ", " + quoted(code) + ", " + std::to_string(deleted) + ")");
}

void addPrice(Batch& batch, int id, int item, int type, const std::string& value) {
    batch.add("insert into CTLG_ITM_PRICES_REF values (" + std::to_string(id) + ", " +
              std::to_string(item) + ", " + std::to_string(type) + ", " + value + ")");
}

} // namespace

std::string ean13(const std::string& twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i)
        sum += (twelveDigits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return twelveDigits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

const std::vector<DemoBarcode>& demoBarcodes() {
    static const std::vector<DemoBarcode> barcodes = {
        {ean13("460123400001"), "22 328 сум, VAT included: Молоко «Весёлый молочник» 3,2% 1 л"},
        {ean13("460123400002"),
         "1 234,5 сум, Без НДС: Хлеб «Бородинский» 400 г (sold without VAT)"},
        {ean13("460123400003"), "0 сум: Гречка ядрица 900 г (no price of the configured type)"},
        {ean13("460123400004"), "a long name that wraps over several lines"},
        {ean13("460123400005"), "nothing: the item is deleted (scan page comes back)"},
        {ean13("460123400006"), "nothing: the barcode row is deleted"},
        {ean13("460123400007"), "nothing: two items share this barcode"},
        {"ЯБЛОКО-1", "a code with Cyrillic letters: Яблоки «Семеренко», 1 кг"},
        {ean13("460123400008"), "the longest name the catalogue holds (250 characters)"},
    };
    return barcodes;
}

void createCatalogueTables(catalogue::Connection& connection) {
    connection.execute("create table CTLG_ITM_ITEMS_REF (ITM_ID integer not null primary key, "
                       "itm_code varchar(20), itm_name varchar(250), itm_vat numeric(5,2), "
                       "itm_deleted smallint default 0 not null)");
    connection.execute("create table CTLG_ITM_PRICES_REF (PRC_ID integer not null primary key, "
                       "PRC_ITEM integer not null, PRC_PRICE_TYPE integer not null, "
                       "PRC_VALUE numeric(15,4))");
    connection.execute("create table ctlg_itm_barcodes_ref (BRCD_ID integer not null primary key, "
                       "brcd_item integer not null, brcd_value varchar(64), "
                       "BRCD_DELETED smallint default 0 not null)");
    connection.execute(
        "create index idx_prices_item on CTLG_ITM_PRICES_REF (PRC_ITEM, PRC_PRICE_TYPE)");
    connection.execute("create index idx_barcodes_value on ctlg_itm_barcodes_ref (brcd_value)");
    connection.execute("create index idx_barcodes_item on ctlg_itm_barcodes_ref (brcd_item)");
}

void fillDemoCatalogue(catalogue::Connection& connection, int productCount) {
    Batch batch(connection);
    const auto& special = demoBarcodes();
    int barcodeId = 1;
    int priceId = 1;

    addProduct(batch, {1, "Молоко «Весёлый молочник» 3,2% 1 л", "12", 0});
    addBarcode(batch, barcodeId++, 1, special[0].code, 0);
    addPrice(batch, priceId++, 1, 1, "22328");
    addPrice(batch, priceId++, 1, 2, "20500");
    addPrice(batch, priceId++, 1, 3, "21990.5");

    addProduct(batch, {2, "Хлеб «Бородинский» 400 г", "-1", 0});
    addBarcode(batch, barcodeId++, 2, special[1].code, 0);
    addPrice(batch, priceId++, 2, 1, "1234.5");

    addProduct(batch, {3, "Гречка ядрица 900 г", "12", 0});
    addBarcode(batch, barcodeId++, 3, special[2].code, 0);
    addPrice(batch, priceId++, 3, 2, "15000");

    addProduct(batch, {4,
                       "Шоколад молочный «Красный Октябрь» с цельным фундуком, изюмом и "
                       "хрустящей вафельной крошкой, подарочная упаковка 200 г",
                       "12", 0});
    addBarcode(batch, barcodeId++, 4, special[3].code, 0);
    addPrice(batch, priceId++, 4, 1, "48750");

    addProduct(batch, {5, "Снято с продажи", "12", 1});
    addBarcode(batch, barcodeId++, 5, special[4].code, 0);
    addPrice(batch, priceId++, 5, 1, "1000");

    addProduct(batch, {6, "Товар со старым штрихкодом", "12", 0});
    addBarcode(batch, barcodeId++, 6, special[5].code, 1);
    addPrice(batch, priceId++, 6, 1, "1000");

    for (int item : {7, 8}) {
        addProduct(batch, {item, "Товар с общим штрихкодом " + std::to_string(item), "12", 0});
        addBarcode(batch, barcodeId++, item, special[6].code, 0);
        addPrice(batch, priceId++, item, 1, "1000");
    }

    addProduct(batch, {9, "Яблоки «Семеренко», 1 кг", "0", 0});
    addBarcode(batch, barcodeId++, 9, special[7].code, 0);
    addPrice(batch, priceId++, 9, 1, "18900");

    addProduct(batch, {10,
                       "Набор конфет «Ассорти праздничное» из молочного, горького и белого "
                       "шоколада с начинками из пралине, миндаля, лесного ореха, вишни в "
                       "коньяке и апельсиновых цукатов, в подарочной жестяной шкатулке с "
                       "атласной лентой и открыткой, 24 штуки, 480 г, Ташкент",
                       "12", 0});
    addBarcode(batch, barcodeId++, 10, special[8].code, 0);
    addPrice(batch, priceId++, 10, 1, "189900");

    constexpr int firstOrdinary = 100;
    for (int n = 0; n < productCount; ++n) {
        const int item = firstOrdinary + n;
        const std::string name = std::string(goods[n % goods.size()]) + " " +
                                 std::string(makers[(n / goods.size()) % makers.size()]) + " " +
                                 std::string(sizes[(n / 7) % sizes.size()]);
        addProduct(batch, {item, name, n % 10 == 0 ? "-1" : "12", 0});
        std::string digits = std::to_string(100000 + n);
        addBarcode(batch, barcodeId++, item,
                   ean13("4780" + std::string(8 - digits.size(), '0') + digits), 0);
        const int base = 1000 + (n * 7919) % 90000;
        addPrice(batch, priceId++, item, 1, std::to_string(base));
        addPrice(batch, priceId++, item, 2, std::to_string(base * 9 / 10));
        addPrice(batch, priceId++, item, 3, std::to_string(base) + ".5");
    }
    batch.flush();
}

std::string quoted(std::string_view text) {
    return catalogue::stringLiteral(text);
}

} // namespace demo
