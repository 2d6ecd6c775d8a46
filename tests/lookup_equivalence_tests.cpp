// The original lookup statement and the barcode-first one, run over the same
// catalogues on the real server: their rows must be the same multiset. And
// the local copy of each catalogue answers each of them as the server does.
#include "DemoCatalogue.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "localcopy/LocalCopy.h"
#include "settings/MemIniFile.h"
#include "settings/Text.h"
#include "support/TestCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace catalogue;
using namespace testing_support;

namespace {

using Rows = std::vector<std::vector<FieldValue>>;

// Nullable flags and a choice of barcode column type: shapes a shop's
// catalogue may have that could make the two join orders part ways.
struct Layout {
    // Becomes the suffix of the test's name through layoutName, so it has to be unique and made of
    // letters, digits and underscores only, as GoogleTest demands.
    const char* name;
    // Pasted as it stands into the create table statement. Each length decides which codes are too
    // long: 22 characters overflow char(20) but fit varchar(64).
    const char* barcodeType;
    // Turns on the indexes of the prices and barcodes tables; the primary keys are there in either
    // case.
    bool indexes;
};
// RandomCatalogueEquivalence takes the first two entries by position, so new layouts belong at the
// end and the one without indexes must stay out of those two places.
const Layout layouts[] = {
    {"CharBarcodesWithIndexes", "char(20)", true},
    {"VarcharBarcodesWithIndexes", "varchar(64)", true},
    {"VarcharBarcodesWithoutIndexes", "varchar(64)", false},
};

// Replaces the three tables with empty ones in the shape of the layout. The drops have no
// condition, so the tables must exist already, and any rows in them are lost; call it before
// inserting.
void createTables(Connection& admin, const Layout& layout) {
    for (const char* table : {"CTLG_ITM_ITEMS_REF", "CTLG_ITM_PRICES_REF", "ctlg_itm_barcodes_ref"})
        admin.execute(std::string("drop table ") + table);
    // Nothing but the key is declared not null, so the tests can store NULL in codes, names, VAT
    // rates and flags.
    admin.execute("create table CTLG_ITM_ITEMS_REF (ITM_ID integer not null primary key, "
                  "itm_code varchar(20), itm_name varchar(250), itm_vat numeric(5,2), "
                  "itm_deleted smallint)");
    admin.execute("create table CTLG_ITM_PRICES_REF (PRC_ID integer not null primary key, "
                  "PRC_ITEM integer, PRC_PRICE_TYPE integer, PRC_VALUE numeric(15,4))");
    admin.execute("create table ctlg_itm_barcodes_ref (BRCD_ID integer not null primary key, "
                  "brcd_item integer, brcd_value " +
                  std::string(layout.barcodeType) + ", BRCD_DELETED smallint)");
    // Gives the server an indexed way into either join order: prices by item and type, barcodes by
    // value and by item. Without them the same statements must still give the same rows.
    if (layout.indexes) {
        admin.execute("create index idx_prices_item on CTLG_ITM_PRICES_REF (PRC_ITEM, "
                      "PRC_PRICE_TYPE)");
        admin.execute("create index idx_barcodes_value on ctlg_itm_barcodes_ref (brcd_value)");
        admin.execute("create index idx_barcodes_item on ctlg_itm_barcodes_ref (brcd_item)");
    }
}

// Makes the text of a failure message. The verdict comes from comparing the rows themselves, so
// rounding in this text cannot hide or cause a difference.
std::string describe(const Rows& rows) {
    std::ostringstream out;
    // Said aloud, because an empty list after "statement:" would read like a broken message.
    if (rows.empty())
        out << " (no rows)";
    for (const auto& row : rows) {
        out << "\n    (";
        for (std::size_t i = 0; i < row.size(); ++i) {
            out << (i == 0 ? "" : ", ");
            // get_if gives null for a variant that holds another type, so the value is tried as a
            // number, then as text, and whatever remains prints as NULL.
            if (const auto* number = std::get_if<double>(&row[i]))
                out << *number;
            else if (const auto* text = std::get_if<std::string>(&row[i]))
                out << demo::quoted(*text);
            else
                out << "NULL";
        }
        out << ")";
    }
    return out.str();
}

// Every case that can tell the two join orders apart.
const char* fixtureRows[] = {
    // items: id, code, name, vat, deleted
    "insert into CTLG_ITM_ITEMS_REF values (1, 'M-1', 'Молоко', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (2, 'S-2', 'Первый с общим кодом', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (3, 'S-3', 'Второй с общим кодом', -1, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (4, 'L-4', 'Живой с общим кодом', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (5, 'D-5', 'Удалённый с общим кодом', 12, 1)",
    "insert into CTLG_ITM_ITEMS_REF values (6, 'R-6', 'Две строки кода', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (7, 'P-7', 'Две цены', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (8, 'N-8', 'Нет цены вида', 0, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (9, 'Z-9', 'Цена NULL', null, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (10, 'D-10', 'Удалённый', 12, 1)",
    "insert into CTLG_ITM_ITEMS_REF values (11, 'B-11', 'Удалённый код', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (12, 'U-12', 'itm_deleted NULL', 12, null)",
    "insert into CTLG_ITM_ITEMS_REF values (13, 'U-13', 'BRCD_DELETED NULL', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (14, 'T-14', 'Код с пробелами в конце', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (15, 'C-15', 'Хлеб «Бородинский»', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (16, 'Q-16', 'Кавычка в коде', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (17, 'V-17', 'Отрицательные виды цен', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (18, 'D-18', 'Удалён значением 2', 12, 2)",
    "insert into CTLG_ITM_ITEMS_REF values (19, 'H-19', 'Одна строка кода удалена', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (20, 'E-20', 'Пустой код', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (21, null, null, -1, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (22, 'W-22', 'Без штрихкода', 12, 0)",
    // barcodes: id, item, value, deleted
    "insert into ctlg_itm_barcodes_ref values (1, 1, '4600000000011', 0)",
    "insert into ctlg_itm_barcodes_ref values (2, 2, '4600000000073', 0)",
    "insert into ctlg_itm_barcodes_ref values (3, 3, '4600000000073', 0)",
    "insert into ctlg_itm_barcodes_ref values (4, 4, 'SHARED-DEL', 0)",
    "insert into ctlg_itm_barcodes_ref values (5, 5, 'SHARED-DEL', 0)",
    "insert into ctlg_itm_barcodes_ref values (6, 6, '4600000000080', 0)",
    "insert into ctlg_itm_barcodes_ref values (7, 6, '4600000000080', 0)",
    "insert into ctlg_itm_barcodes_ref values (8, 7, '4600000000097', 0)",
    "insert into ctlg_itm_barcodes_ref values (9, 8, '4600000000042', 0)",
    "insert into ctlg_itm_barcodes_ref values (10, 9, 'NULL-PRICE', 0)",
    "insert into ctlg_itm_barcodes_ref values (11, 10, '4600000000059', 0)",
    "insert into ctlg_itm_barcodes_ref values (12, 11, '4600000000066', 1)",
    "insert into ctlg_itm_barcodes_ref values (13, 12, 'NULL-ITEM-FLAG', 0)",
    "insert into ctlg_itm_barcodes_ref values (14, 13, 'NULL-CODE-FLAG', null)",
    "insert into ctlg_itm_barcodes_ref values (15, 14, 'TRAIL   ', 0)",
    "insert into ctlg_itm_barcodes_ref values (16, 15, 'ШК-ХЛЕБ-01', 0)",
    "insert into ctlg_itm_barcodes_ref values (17, 16, '12''34', 0)",
    "insert into ctlg_itm_barcodes_ref values (18, 17, 'NEG-TYPES', 0)",
    "insert into ctlg_itm_barcodes_ref values (19, 18, 'DELETED-2', 0)",
    "insert into ctlg_itm_barcodes_ref values (20, 19, 'HALF-DEL', 0)",
    "insert into ctlg_itm_barcodes_ref values (21, 19, 'HALF-DEL', 1)",
    "insert into ctlg_itm_barcodes_ref values (22, 20, '', 0)",
    "insert into ctlg_itm_barcodes_ref values (23, 21, 'NULL-TEXTS', 0)",
    "insert into ctlg_itm_barcodes_ref values (24, 999, 'ORPHAN', 0)",
    "insert into ctlg_itm_barcodes_ref values (25, 1, null, 0)",
    "insert into ctlg_itm_barcodes_ref values (26, null, 'NO-ITEM', 0)",
    "insert into ctlg_itm_barcodes_ref values (27, 22, 'CODE-DELETED-2', 2)",
    // prices: id, item, type, value
    "insert into CTLG_ITM_PRICES_REF values (1, 1, 1, 22328)",
    "insert into CTLG_ITM_PRICES_REF values (2, 1, 2, 20000.5)",
    "insert into CTLG_ITM_PRICES_REF values (3, 1, -2, 1234567.891)",
    "insert into CTLG_ITM_PRICES_REF values (4, 2, 1, 10)",
    "insert into CTLG_ITM_PRICES_REF values (5, 3, 1, 11)",
    "insert into CTLG_ITM_PRICES_REF values (6, 4, 1, 12)",
    "insert into CTLG_ITM_PRICES_REF values (7, 5, 1, 13)",
    "insert into CTLG_ITM_PRICES_REF values (8, 6, 1, 14)",
    "insert into CTLG_ITM_PRICES_REF values (9, 7, 1, 15)",
    "insert into CTLG_ITM_PRICES_REF values (10, 7, 1, 16)",
    "insert into CTLG_ITM_PRICES_REF values (11, 8, 2, 99)",
    "insert into CTLG_ITM_PRICES_REF values (12, 9, 1, null)",
    "insert into CTLG_ITM_PRICES_REF values (13, 10, 1, 17)",
    "insert into CTLG_ITM_PRICES_REF values (14, 12, 1, 18)",
    "insert into CTLG_ITM_PRICES_REF values (15, 13, 1, 19)",
    "insert into CTLG_ITM_PRICES_REF values (16, 14, 1, 7.0004)",
    "insert into CTLG_ITM_PRICES_REF values (17, 15, 1, 20)",
    "insert into CTLG_ITM_PRICES_REF values (18, 16, 1, 5)",
    "insert into CTLG_ITM_PRICES_REF values (19, 17, -2, -5)",
    "insert into CTLG_ITM_PRICES_REF values (20, 17, -3, 21)",
    "insert into CTLG_ITM_PRICES_REF values (21, 17, -2, 22)",
    "insert into CTLG_ITM_PRICES_REF values (22, 19, 1, 23)",
    "insert into CTLG_ITM_PRICES_REF values (23, 20, 1, 24)",
    "insert into CTLG_ITM_PRICES_REF values (24, 999, 1, 25)",
    "insert into CTLG_ITM_PRICES_REF values (25, null, 1, 26)",
    "insert into CTLG_ITM_PRICES_REF values (26, 1, null, 27)",
};

// Each code aims at rows of the fixture: 4600000000073 belongs to items 2 and 3, 4600000000080 is
// stored twice for item 6, and item 7 behind 4600000000097 has two prices of type 1. HALF-DEL has
// one live and one deleted row. The SQL literal '12''34' stores 12'34, so the code with two quotes
// is a different one. Of the long codes, 22 characters pass char(20) and 69 pass varchar(64) too.
const char* fixtureCodes[] = {
    "4600000000011",
    " 4600000000011\t",
    "4600000000073",
    "SHARED-DEL",
    "4600000000080",
    "4600000000097",
    "4600000000042",
    "NULL-PRICE",
    "4600000000059",
    "4600000000066",
    "NULL-ITEM-FLAG",
    "NULL-CODE-FLAG",
    "TRAIL",
    "TRAIL   ",
    "ШК-ХЛЕБ-01",
    "шк-хлеб-01",
    "12'34",
    "12''34",
    "NEG-TYPES",
    "DELETED-2",
    "HALF-DEL",
    "",
    "NULL-TEXTS",
    "ORPHAN",
    "NO-ITEM",
    "0000000000000",
    "' OR '1'='1",
    // Longer than char(20), and than varchar(64): as a parameter the server
    // would refuse them, yet no stored value can equal them.
    "4600000000011000000000",
    "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
    "4600000000011-4600000000011-4600000000011-4600000000011-4600000000011",
    "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ",
};

} // namespace

// Gives each test its own scratch catalogue in the layout under test. A test fills the tables
// through admin(), may call takeLocalCopy(), then calls expectSameRows() for each code; the local
// copy takes part only once it has been taken.
class StatementEquivalence : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "equivalence")), false);
        // The tables are remade here, so that column types and indexes are those of the layout and
        // no earlier row takes part.
        createTables(admin(), GetParam());
    }
    // The order matters: the connection to the local copy goes first, so its file is no longer in
    // use when removed, and the scratch catalogue goes last. It also works for a test that took no
    // copy.
    void TearDown() override {
        copy_.reset();
        // takeLocalCopy() sets the path before it makes the file, so a copy that failed halfway is
        // removed as well.
        if (!copyPath_.empty())
            std::filesystem::remove(copyPath_);
        catalogue_.reset();
    }
    // Valid only between SetUp and TearDown, while the scratch catalogue exists.
    Connection& admin() { return catalogue_->admin(); }

    // A local copy of the catalogue as it is now; later lookups compare it too.
    void takeLocalCopy() {
        // The process id keeps test programs running side by side from sharing a file. Tests
        // within one process use the same name one after another.
        copyPath_ = std::filesystem::temp_directory_path() /
                    ("kiosk_equivalence_copy_" + std::to_string(::getpid()) + ".fdb");
        // Clears what an earlier run with the same process id may have left; removing a file that
        // is not there is no error.
        std::filesystem::remove(copyPath_);
        makeLocalCopy(admin(), copyPath_, [](const std::string&) {});
        copy_ = std::make_unique<Connection>();
        // The settings are built as ini text for this path and parsed from memory, so no settings
        // file is written.
        configureConnection(*copy_,
                            settings::MemIniFile::fromBytes(localCopyConnectionIni(copyPath_)));
        copy_->open();
    }

    // Runs a statement given as lines and returns its rows in sorted order, ready to be compared
    // with ==.
    static Rows rows(Connection& connection, const std::vector<std::string>& lines) {
        Query query;
        query.sql() = lines;
        ResultSet result = connection.run(query.sqlText(), std::chrono::seconds(30));
        // Two join orders may deliver the same rows in different sequence. Sorting both sides
        // turns == into a comparison of multisets: b, a, a and a, b, a both become a, a, b, while
        // a, b still differs because duplicates are kept.
        std::ranges::sort(result.rows);
        // The rows are a member of a local object, which a plain return would copy; the explicit
        // move avoids that.
        return std::move(result.rows);
    }
    // Short form for the server's side of a comparison; the local copy is asked through the
    // overload that takes a connection.
    Rows rows(const std::vector<std::string>& lines) { return rows(admin(), lines); }

    // The statement prepared with the code as its parameter, trimmed as the
    // literal is. The server's refusal of a parameter too long for the column
    // is no row: no stored value could equal it.
    Rows preparedRows(bool barcodeFirst, std::int32_t priceType, const std::string& code) {
        // Only the price type and the join order are set; the other settings keep their defaults.
        LookupSettings settings;
        settings.priceType = priceType;
        settings.barcodeFirst = barcodeFirst;
        Query query;
        query.sql() = parameterStatementLines(settings);
        // Declared outside the try block so that a refused code leaves it empty, and the function
        // then returns no rows.
        ResultSet result;
        try {
            result = admin().runPrepared(query.sqlText(), settings::trim(code),
                                         std::chrono::seconds(30));
        } catch (const DatabaseError& error) {
            // Only the refusal for length counts as an empty answer. Another database error is
            // thrown on and fails the test, instead of passing for a code that was not found.
            if (!refusedForCodeLength(error))
                throw;
        }
        // Sorted in the same way as in rows(), since the results of both are compared element by
        // element.
        std::ranges::sort(result.rows);
        return std::move(result.rows);
    }

    // Looks the code up every way, literal and prepared; a difference fails
    // with both row sets. Returns the number of rows.
    std::size_t expectSameRows(const std::string& code, std::int32_t priceType,
                               const std::string& where) {
        // The original statement with a literal code is the yardstick: the three other ways on the
        // server are compared with it.
        const Rows original = rows(lookupStatementLines(priceType, LookupCode(code)));
        const Rows barcodeFirst = rows(barcodeFirstStatementLines(priceType, LookupCode(code)));
        // The two prepared lookups run while this array is being filled, so all four answers are
        // there before the first comparison.
        const struct {
            const char* name;
            Rows rows;
        } others[] = {
            {"barcode-first", barcodeFirst},
            {"original prepared", preparedRows(false, priceType, code)},
            {"barcode-first prepared", preparedRows(true, priceType, code)},
        };
        // EXPECT lets the remaining ways be checked after a difference, so one run shows which of
        // them disagree. ASSERT could not be used here in any case, as it needs a function that
        // returns void.
        for (const auto& other : others)
            EXPECT_TRUE(original == other.rows)
                << where << ": code " << demo::quoted(code) << ", price type " << priceType
                << "\n  original statement:" << describe(original) << "\n  " << other.name
                << " statement:" << describe(other.rows);
        // With a copy taken, both literal statements run on it again. Each is held against the
        // server's answer to the same statement, so a failure names the statement on which the
        // copy went astray. The prepared forms are not run on the copy.
        if (copy_) {
            // The tuples point at the server's rows instead of copying them; both row sets are
            // locals that outlive the loop.
            for (const auto& [name, lines, server] :
                 {std::tuple{"original", lookupStatementLines(priceType, LookupCode(code)),
                             &original},
                  std::tuple{"barcode-first",
                             barcodeFirstStatementLines(priceType, LookupCode(code)),
                             &barcodeFirst}}) {
                const Rows fromCopy = rows(*copy_, lines);
                EXPECT_TRUE(fromCopy == *server)
                    << where << ": code " << demo::quoted(code) << ", price type " << priceType
                    << ", " << name << " statement\n  server:" << describe(*server)
                    << "\n  local copy:" << describe(fromCopy);
            }
        }
        // The callers need this count to show that their data made the lookups find something:
        // equal but empty answers would pass every comparison above.
        return original.size();
    }

private:
    std::unique_ptr<ScratchCatalogue> catalogue_;
    // Empty until takeLocalCopy() runs, which tells TearDown that there is no file to remove.
    std::filesystem::path copyPath_;
    // Null until takeLocalCopy() runs; expectSameRows() leaves out the comparison with the copy
    // while it is null.
    std::unique_ptr<Connection> copy_;
};

// Fills the catalogue with the fixture, then looks up each code under five price types, on the
// server and in the local copy.
TEST_P(StatementEquivalence, OnTheCasesThatCouldTellThemApart) {
    // All 75 inserts go to the server as one statement. The rows in the array have no semicolon,
    // which the body of a block needs, so it is added to each.
    std::string block = "execute block as begin\n";
    for (const char* row : fixtureRows)
        block += std::string(row) + ";\n";
    admin().execute(block + "end");
    // Taken after the inserts, because the copy holds the catalogue as it is at this moment.
    takeLocalCopy();
    // Counts the lookups that gave exactly one row. Price types 1, 2, -2 and -3 occur in the
    // fixture, while no price there has type 7, so that one covers a price type nobody uses.
    std::size_t found = 0;
    for (const char* code : fixtureCodes)
        for (std::int32_t priceType : {1, 2, -2, -3, 7})
            found += expectSameRows(code, priceType, "fixture") == 1 ? 1 : 0;
    EXPECT_GT(found, 0u); // the fixture is not one that finds nothing
}

// Many small catalogues in which codes are shared, doubled, deleted, orphaned
// and absent, with every flag and every NULL. They share the tables, each
// with its own item keys and codes, so that a few commits fill them all.
// Without indexes every statement reads every table: the fixture alone.
class RandomCatalogueEquivalence : public StatementEquivalence {};

// Builds 150 small catalogues as insert statements, stores them in batches, takes one local copy
// of them all and then looks up each catalogue's codes under its own price type.
TEST_P(RandomCatalogueEquivalence, OnRandomCatalogues) {
    // The fixed seed makes a failure repeatable with the same build. Another standard library may
    // draw other catalogues from it, as the distributions are not specified to the last number.
    std::mt19937 random(20261215);
    // The bounds of the distribution are inclusive, hence the size less one. An entry listed twice
    // is drawn twice as often.
    auto pick = [&](const auto& choices) {
        return choices[std::uniform_int_distribution<std::size_t>(0,
                                                                  std::size(choices) - 1)(random)];
    };
    // Both ends are included: upTo(6) gives one of seven values, 0 to 6.
    auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
    // The quote needs escaping in a literal, and the last code is stored with its trailing blank
    // but looked up trimmed.
    const char* codes[] = {"C0", "C1", "C2", "Ж-3", "q'4", "C5 "};
    // With 0 listed twice, two items in five are live by a plain 0, which leaves enough rows to
    // find among the deleted and the NULL ones.
    const char* itemFlags[] = {"0", "0", "1", "2", "null"};
    const char* barcodeFlags[] = {"0", "0", "1", "2", "null"};
    const char* vats[] = {"12", "-1", "0", "null"};
    const std::int32_t priceTypes[] = {1, 2, -2};

    struct Catalogue {
        std::string prefix; // of its codes
        // The type its lookups ask for. Its prices draw their types on their own, so some belong
        // to types that must not turn up.
        std::int32_t priceType;
        // The insert statements, used twice: to fill the tables and to show the whole catalogue in
        // a failure message.
        std::string rows;
    };
    std::vector<Catalogue> catalogues;
    // Runs on through all rounds and serves both barcodes and prices, so no primary key comes
    // twice in either table.
    int rowId = 0;
    for (int round = 0; round < 150; ++round) {
        // The dash closes the number, so that no prefix begins another: R1-C0 and R12-C0 cannot be
        // mixed up.
        Catalogue c{"R" + std::to_string(round) + "-", pick(priceTypes), ""};
        // Round 0 starts at item 1, round 1 at 101. A round uses at most seven items and one id
        // past them, so rounds never reach into each other's keys.
        const int firstItem = round * 100 + 1;
        const int items = 1 + upTo(6);
        // For three items starting at 101 it gives 101 to 104, and 104 makes an orphan of the
        // barcode or price that gets it.
        auto item = [&] { return std::to_string(firstItem + upTo(items)); }; // one past: no item
        for (int id = firstItem; id < firstItem + items; ++id)
            c.rows += "insert into CTLG_ITM_ITEMS_REF values (" + std::to_string(id) + ", 'A" +
                      std::to_string(id) + "', 'Товар " + std::to_string(id) + "', " + pick(vats) +
                      ", " + pick(itemFlags) + ");\n";
        // Up to ten barcodes share six codes, which is how codes come to be shared between items
        // or doubled on one. One in sixteen is NULL on average.
        for (int n = upTo(10); n > 0; --n)
            c.rows += "insert into ctlg_itm_barcodes_ref values (" + std::to_string(++rowId) +
                      ", " + item() + ", " +
                      (upTo(15) == 0 ? std::string("null") : demo::quoted(c.prefix + pick(codes))) +
                      ", " + pick(barcodeFlags) + ");\n";
        // Up to ten prices over a few items and three types leave some items without a price of
        // the wanted type and give others several. One value in nine is NULL on average.
        for (int n = upTo(10); n > 0; --n)
            c.rows += "insert into CTLG_ITM_PRICES_REF values (" + std::to_string(++rowId) + ", " +
                      item() + ", " + std::to_string(pick(priceTypes)) + ", " +
                      (upTo(8) == 0 ? std::string("null") : std::to_string(upTo(5000))) + ");\n";
        catalogues.push_back(std::move(c));
    }
    // Eight catalogues stay under the limit of 256 table references a statement has.
    for (std::size_t from = 0; from < catalogues.size(); from += 8) {
        // A catalogue has at most 7 items, 10 barcodes and 10 prices, 27 inserts, so eight of them
        // make 216 at the most.
        std::string block = "execute block as begin\n";
        // 150 is not a multiple of eight: the last block holds six catalogues, and the minimum
        // keeps the index within the vector.
        for (std::size_t i = from; i < std::min(from + 8, catalogues.size()); ++i)
            block += catalogues[i].rows;
        admin().execute(block + "end");
    }

    // One copy after the last insert serves all the catalogues.
    takeLocalCopy();
    std::size_t rowCounts[3] = {}; // lookups that gave no row, one row, several
    for (const Catalogue& c : catalogues) {
        // The message carries every insert of the catalogue, so a failing one can be rebuilt from
        // the test's output alone.
        const std::string where = "random catalogue " + c.prefix + ":\n" + c.rows;
        // The index is the row count capped at two: 0 and 1 count for themselves, while 2 rows and
        // 5 rows both go to the last slot.
        for (const char* code : codes)
            ++rowCounts[std::min<std::size_t>(expectSameRows(c.prefix + code, c.priceType, where),
                                              2)];
        // A code that was never stored. Its result is not counted, so the zero in rowCounts has to
        // come from codes the generator really draws.
        expectSameRows(c.prefix + "ABSENT", c.priceType, where);
        // Stops at the first catalogue that differs, as each message lists all its inserts.
        if (HasFailure())
            break;
    }
    // A generator that never finds, or never finds twice, would prove nothing.
    EXPECT_GT(rowCounts[0], 0u);
    EXPECT_GT(rowCounts[1], 0u);
    EXPECT_GT(rowCounts[2], 0u);
}

// Without it GoogleTest would number the layouts; with it the layout's name stands in the test's
// name and can be used in a filter.
const auto layoutName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Layouts, StatementEquivalence, ::testing::ValuesIn(layouts), layoutName);
INSTANTIATE_TEST_SUITE_P(Layouts, RandomCatalogueEquivalence,
                         ::testing::Values(layouts[0], layouts[1]), layoutName);
