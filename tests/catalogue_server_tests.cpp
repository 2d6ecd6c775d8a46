// The catalogue layer against a real Firebird server and an embedded file.
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/DatabaseError.h"
#include "support/TestCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace catalogue;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// The first member groups thousands and the second starts the fraction, so 1234567.891 is shown as
// "1 234 567,891".
const NumberSeparators spaceComma{" ", ","};

// Runs one whole scan on a connection of its own: configure, open, look up, close. The texts are
// taken before the close. An empty result means the lookup found no single row, while a failed
// connection leaves here as an exception. A code given as a view must outlive the call, because
// only LookupCode is built from it here.
std::optional<DisplayTexts> lookUp(const std::string& iniText, std::string_view code,
                                   std::int32_t priceType = 1, std::string currency = "сум") {
    Connection connection;
    Query query;
    configureConnection(connection, settings::MemIniFile::fromBytes(iniText));
    connection.open();
    // The braces fill the first three settings by position: price type, currency, separators. The
    // members after them keep their defaults, so the barcode-first, GS1 and prepared variants have
    // to be asked for by tests that build their own settings.
    auto texts = lookupBarcode(query, connection, {priceType, std::move(currency), spaceComma},
                               LookupCode(code));
    connection.close();
    return texts;
}

// Gives back the client's message, or the word "connected" when nothing failed. That word contains
// none of the error texts the callers expect, so an unexpected success fails their checks.
std::string connectError(const std::string& iniText) {
    Connection connection;
    try {
        // Configuring stands inside the try together with opening, so a setting refused while the
        // parameters are built and a failure of the attach itself reach the caller in the same
        // way.
        configureConnection(connection, settings::MemIniFile::fromBytes(iniText));
        connection.open();
    } catch (const DatabaseError& error) {
        // Checked here so that each failure the callers provoke also proves that no half-open
        // connection is left behind.
        EXPECT_FALSE(connection.connected());
        return error.what();
    }
    return "connected";
}

} // namespace

// One scratch catalogue serves the whole suite: it is built before the first test, dropped after
// the last, and reached through the static accessors. Tests therefore see each other's changes. A
// test that alters barcodes or indexes needs its own ScratchCatalogue, as one test here counts the
// barcode rows and others rely on particular rows being found.
class ServerCatalogue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalogue_ = std::make_unique<ScratchCatalogue>(
            serverIni(scratchDatabasePath(serverAccess().dataDir, "server")));
    }
    static void TearDownTestSuite() { catalogue_.reset(); }
    static const std::string& ini() { return catalogue_->iniText(); }
    // Reads the path back from the INI text instead of building it again, so it is the very value
    // the connections use.
    static std::string database() {
        return settings::MemIniFile::fromBytes(ini()).readString("CONNECTION", "database", "");
    }
    static ScratchCatalogue& catalogue() { return *catalogue_; }

private:
    // Null outside the suite's run. ini() and catalogue() dereference it without a check, so they
    // may be called only between SetUpTestSuite and TearDownTestSuite, for example not from a
    // static initializer.
    static inline std::unique_ptr<ScratchCatalogue> catalogue_;
};

// Texts come back for exactly one row. No row and several rows both give an empty optional, so a
// barcode that fits two items shows neither of them instead of an arbitrary one.
TEST_F(ServerCatalogue, FoundOnlyOnExactlyOneRow) {
    struct Case {
        std::string code;
        std::int32_t priceType;
        std::optional<DisplayTexts> expected;
    };
    // The rows also pin the formatting. A fraction keeps only the digits it has (20 000,5), a
    // missing price of the asked type shows as 0 instead of "not found" (type 7 for the milk), and
    // a null VAT reads like an item with VAT. Blanks, tabs and line breaks around the code are
    // dropped before the search and do not appear in the barcode line. A quote inside a code is an
    // ordinary character: 12'34 is found and shown unchanged.
    const Case cases[] = {
        {fixture::milk, 1,
         DisplayTexts{"22 328 сум", "Молоко «Домик в деревне» 3,2% 1 л", "ШТРИХ-КОД: 4600000000011",
                      "С учетом НДС "}},
        {fixture::milk, 2,
         DisplayTexts{"20 000,5 сум", "Молоко «Домик в деревне» 3,2% 1 л",
                      "ШТРИХ-КОД: 4600000000011", "С учетом НДС "}},
        {fixture::milk, -2,
         DisplayTexts{"1 234 567,891 сум", "Молоко «Домик в деревне» 3,2% 1 л",
                      "ШТРИХ-КОД: 4600000000011", "С учетом НДС "}},
        {std::string(" \t") + fixture::milk + "\r\n", 1,
         DisplayTexts{"22 328 сум", "Молоко «Домик в деревне» 3,2% 1 л", "ШТРИХ-КОД: 4600000000011",
                      "С учетом НДС "}},
        {fixture::noVat, 1,
         DisplayTexts{"1 234,5 сум", "Хлеб без НДС", "ШТРИХ-КОД: 4600000000028", "Без НДС"}},
        {fixture::nullVat, 1,
         DisplayTexts{"0,25 сум", "Соль поваренная", "ШТРИХ-КОД: 4600000000035", "С учетом НДС "}},
        {fixture::noPriceOfType, 1,
         DisplayTexts{"0 сум", "Чай чёрный", "ШТРИХ-КОД: 4600000000042", "С учетом НДС "}},
        {fixture::cyrillicCode, 1,
         DisplayTexts{"7 сум", "Хлеб «Бородинский»", "ШТРИХ-КОД: ШК-ХЛЕБ-01", "С учетом НДС "}},
        {fixture::quotedCode, 1,
         DisplayTexts{"5 сум", "Товар с кавычкой в коде", "ШТРИХ-КОД: 12'34", "С учетом НДС "}},
        {fixture::negativePrice, 1,
         DisplayTexts{"-5 сум", "Возврат тары", "ШТРИХ-КОД: 4600000000103", "С учетом НДС "}},
        {fixture::deletedItem, 1, std::nullopt},
        {fixture::deletedBarcode, 1, std::nullopt},
        {fixture::sharedBarcode, 1, std::nullopt},
        {fixture::doubledBarcode, 1, std::nullopt},
        {fixture::twoPrices, 1, std::nullopt},
        {"", 1, std::nullopt},
        {"0000000000000", 1, std::nullopt},
        {"4600000000011 ", 7,
         DisplayTexts{"0 сум", "Молоко «Домик в деревне» 3,2% 1 л", "ШТРИХ-КОД: 4600000000011",
                      "С учетом НДС "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " type " + std::to_string(c.priceType));
        const auto texts = lookUp(ini(), c.code, c.priceType);
        // An ASSERT, because the comparisons below dereference c.expected whenever texts is set.
        // With a plain EXPECT, an unexpected find would go on to read an empty optional.
        ASSERT_EQ(texts.has_value(), c.expected.has_value());
        if (texts) {
            EXPECT_EQ(texts->price, c.expected->price);
            EXPECT_EQ(texts->name, c.expected->name);
            EXPECT_EQ(texts->barcode, c.expected->barcode);
            EXPECT_EQ(texts->vat, c.expected->vat);
        }
    }
    // An empty currency name drops only the name. The blank between number and currency stays,
    // hence the trailing space in the expected price.
    EXPECT_EQ(lookUp(ini(), fixture::milk, 1, "")->price, "22 328 ");
}

TEST_F(ServerCatalogue, HostileCodesFindNothingAndChangeNothing) {
    // Each text would alter the statement if its quotes were copied in as they are. The last one
    // needs its explicit length of 23: 13 digits, the NUL and 9 characters after it. Built without
    // a length, the view would end at the NUL and hold just the milk's barcode, which is found.
    const std::string_view codes[] = {
        "' OR '1'='1",
        "4600000000011' OR ''='",
        "x'; delete from ctlg_itm_barcodes_ref; --",
        "' union select itm_code,itm_name,itm_vat,0,itm_code from CTLG_ITM_ITEMS_REF where "
        "itm_id=1 --",
        "\\'",
        std::string_view("4600000000011\0' OR ''='", 23),
    };
    for (const std::string_view code : codes) {
        SCOPED_TRACE(std::string(code));
        EXPECT_FALSE(lookUp(ini(), code).has_value());
    }
    // Counted over the admin's connection, apart from the lookups. The 14 is the number of barcode
    // rows in the fixture, so it has to follow when the fixture gains or loses one. The count
    // arrives as a double, like the other numbers read in these tests.
    const ResultSet count = catalogue().admin().run("select count(*) from ctlg_itm_barcodes_ref",
                                                    std::chrono::seconds(10));
    EXPECT_EQ(std::get<double>(count.rows.at(0).at(0)), 14);
    // The same code path still finds a real barcode, so the empty answers above are not due to a
    // broken table or connection.
    EXPECT_TRUE(lookUp(ini(), fixture::milk).has_value());
}

// No stored barcode can be that long. Whichever limit the code meets (the
// barcode index's key, the longest literal, the longest statement), the
// answer is "not found", and the connection still answers the next code.
TEST_F(ServerCatalogue, CodesLongerThanAnyBarcodeAreNotFound) {
    // As many characters as a literal may hold, but four bytes each: 16383 × 4 = 65532 bytes
    // before the rest of the statement is added. The code passes the check on characters, so only
    // the check on the statement's length can stop it.
    std::string fourByteCharacters;
    for (std::size_t i = 0; i < maxCodeCharacters; ++i)
        fourByteCharacters += "😀";
    // The reason is the start of the expected text, not the whole of it, so a row may leave out
    // the variable tail, such as the statement's byte count. The row with blanks shows that they
    // are stripped before counting: 40003 characters go in and 40000 are reported.
    const struct {
        const char* label;
        std::string code;
        std::string reason;
        bool barcodeFirst = false; // so that the server reads the barcode index, small as it is
    } cases[] = {
        {"over the index key", std::string(4000, '7'),
         "the server refused the code's length: Implementation limit exceeded -key size exceeds "
         "implementation restriction for index \"IDX_BARCODES_VALUE\"",
         true},
        {"the longest literal, quotes doubled", std::string(maxCodeCharacters, '\''), ""},
        {"over the longest literal", std::string(maxCodeCharacters + 1, '7'),
         "code of 16384 characters, longer than the 16383 a Firebird string holds"},
        {"over the longest literal, blanks around", " \t" + std::string(40000, '7') + " ",
         "code of 40000 characters"},
        {"over the longest statement", fourByteCharacters, "the statement with the code is "},
    };
    // One connection for all the cases, so that a refusal which damaged it would show up in the
    // milk lookup that follows.
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    connection.open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Query query;
        std::string reason;
        EXPECT_FALSE(lookupBarcode(query, connection, {1, "сум", spaceComma, c.barcodeFirst},
                                   LookupCode(c.code), &reason));
        // rfind with position 0 can match only at the very start, which makes this a "starts with"
        // test that does not search the rest of a long message.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_EQ(query.recordCount(), 0u);
        // Cleared so that the check after the next lookup tells whether that lookup wrote a
        // reason, not whether the refused one did.
        reason.clear();
        // The same Query and the same connection are used again right after the refusal, and this
        // time the answer must be the product with no reason given.
        EXPECT_TRUE(lookupBarcode(query, connection, {1, "сум", spaceComma},
                                  LookupCode(fixture::milk), &reason));
        EXPECT_EQ(reason, "");
    }
}

// As a parameter, a code longer than varchar(64) is refused by the server
// ("string right truncation") or, past what the parameter can carry, never
// sent; either way it is not found, as the literal is.
TEST_F(ServerCatalogue, PreparedCodesLongerThanTheColumnAreNotFound) {
    // The column's limit counts characters: 65 Cyrillic letters are 130 bytes in UTF-8, yet the
    // reported length is 65. The parameter's limit counts bytes, 64 characters of up to four bytes
    // making 256, so the 4000 digits are reported against that number. The last code meets the
    // same limit on characters as a literal does.
    const struct {
        const char* label;
        std::string code;
        std::string reason;
    } cases[] = {
        {"one over the column", std::string(65, '7'),
         "the server refused the code's length: Dynamic SQL Error -SQL error code = -303 "
         "-arithmetic exception, numeric overflow, or string truncation -string right "
         "truncation -expected length 64, actual 65"},
        {"Cyrillic, one over the column",
         [] {
             // Built in a loop because the letter takes two bytes in UTF-8, so the string
             // constructor that repeats a single char cannot produce it.
             std::string code;
             for (int i = 0; i < 65; ++i)
                 code += "Ж";
             return code;
         }(),
         "the server refused the code's length: Dynamic SQL Error -SQL error code = -303 "
         "-arithmetic exception, numeric overflow, or string truncation -string right "
         "truncation -expected length 64, actual 65"},
        {"over what the parameter carries", std::string(4000, '7'),
         "the server refused the code's length: Dynamic SQL Error -SQL error code = -303 "
         "-arithmetic exception, numeric overflow, or string truncation -string right "
         "truncation -expected at most 256 bytes, actual 4000"},
        {"over the longest literal", std::string(maxCodeCharacters + 1, '7'),
         "code of 16384 characters"},
    };
    Connection connection;
    connectForScan(connection, settings::MemIniFile::fromBytes(ini()), true);
    // Both statement orders are tried, since the parameter stands in a different statement in each
    // and the refusal has to read the same.
    for (const bool barcodeFirst : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (barcodeFirst ? ", barcode first" : ""));
            Query query;
            const LookupSettings prepared{.priceType = 1,
                                          .currencyName = "сум",
                                          .separators = spaceComma,
                                          .barcodeFirst = barcodeFirst,
                                          .prepared = true};
            std::string reason;
            EXPECT_FALSE(lookupBarcode(query, connection, prepared, LookupCode(c.code), &reason));
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
            reason.clear();
            // The blanks around the milk's barcode must be dropped for a parameter too. The lookup
            // also shows that the query still works after the server refused the previous value.
            EXPECT_TRUE(lookupBarcode(query, connection, prepared,
                                      LookupCode(" " + std::string(fixture::milk) + " "), &reason));
            EXPECT_EQ(reason, "");
        }
}

namespace {

// The server's own number for the attachment behind this connection. Comparing it before and after
// some work tells a kept attachment from a reopened one, which connected() cannot do. rdb$database
// holds a single row, so at(0) is the whole answer.
double attachmentId(Connection& connection) {
    return std::get<double>(
        connection.run("select current_connection from rdb$database", std::chrono::seconds(10))
            .rows.at(0)
            .at(0));
}

} // namespace

// With keep_connection, scan after scan runs on one attachment and one
// prepared statement; the server sees no other attachment come and go.
TEST_F(ServerCatalogue, KeptOpenOneAttachmentOverAThousandScans) {
    Connection connection;
    Query query;
    // The admin's own attachment is left out through current_connection and the server's internal
    // ones through the system flag. The result is 1 only if the kept connection is the sole other
    // user, so a connection left open elsewhere on this catalogue would upset the count.
    const auto countAttachments = [&] {
        // Every attachment to the catalogue but the admin's.
        return std::get<double>(
            catalogue()
                .admin()
                .run("select count(*) from mon$attachments where mon$attachment_id <> "
                     "current_connection and mon$system_flag = 0",
                     std::chrono::seconds(10))
                .rows.at(0)
                .at(0));
    };
    const settings::MemIniFile settingsFile = settings::MemIniFile::fromBytes(ini());
    connectForScan(connection, settingsFile, true);
    const double first = attachmentId(connection);
    // Three of the five codes are found; the shared barcode and the row of zeros are not. A
    // thousand scans go through the list 200 times, which gives 200 × 3 = 600 finds.
    const char* codes[] = {fixture::milk, fixture::cyrillicCode, fixture::quotedCode,
                           fixture::sharedBarcode, "0000000000000"};
    std::size_t found = 0;
    for (int scan = 0; scan < 1000; ++scan) {
        // Called before every scan, as in real use. With unchanged settings it must leave the
        // attachment alone, which the id compared after the loop confirms.
        connectForScan(connection, settingsFile, true);
        // The statement order alternates with the scan number while the codes repeat every five
        // scans. As five is odd, each code meets both orders: the milk is read barcode first in
        // scan 0 and the other way in scan 5.
        found += lookupBarcode(query, connection,
                               {.priceType = 1,
                                .currencyName = "сум",
                                .separators = spaceComma,
                                .barcodeFirst = scan % 2 == 0,
                                .prepared = true},
                               LookupCode(codes[scan % std::size(codes)]))
                     ? 1
                     : 0;
        // Looked at after scans 100, 200 and so on up to 1000, so that a second attachment is
        // noticed near the scan that opened it without a monitoring query for each one.
        if (scan % 100 == 99) {
            ASSERT_EQ(countAttachments(), 1) << "after scan " << scan + 1;
        }
    }
    EXPECT_EQ(found, 600u);
    // The count alone would miss an attachment that was closed and replaced by another. The
    // unchanged id rules that out.
    EXPECT_EQ(attachmentId(connection), first);
    connection.close();
    EXPECT_EQ(countAttachments(), 0);
}

// dbConnection.ini is read before every scan: a file that says the same
// keeps the attachment, any changed connection value opens a new one.
TEST_F(ServerCatalogue, KeptOpenASettingsChangeReopens) {
    Connection connection;
    connectForScan(connection, settings::MemIniFile::fromBytes(ini()), true);
    double id = attachmentId(connection);
    // Each step is compared with the one before it, not with the first, so the order matters. The
    // repeated timeout of 14 keeps the attachment only because the previous step already used it.
    // Every text is made from ini() anew, so the user_id step also puts the timeout back.
    const struct {
        const char* label;
        std::string ini;
        bool reopens;
    } steps[] = {
        {"the same file", ini(), false},
        {"a comment and blank lines added", "; edited\n\n" + ini() + "\n\n", false},
        {"connection_timeout changed", replaceLine(ini(), "connection_timeout", "14"), true},
        {"the same again", replaceLine(ini(), "connection_timeout", "14"), false},
        {"user_id in other letter case", replaceLine(ini(), "user_id", "sysdba"), true},
        {"back as it was", ini(), true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        connectForScan(connection, settings::MemIniFile::fromBytes(step.ini), true);
        Query query;
        // A lookup in every step shows that the prepared statement works both on a kept attachment
        // and on one just reopened, where it has to be prepared again.
        EXPECT_TRUE(lookupBarcode(
            query, connection,
            {.priceType = 1, .currencyName = "сум", .separators = spaceComma, .prepared = true},
            LookupCode(fixture::milk)));
        const double now = attachmentId(connection);
        EXPECT_EQ(now != id, step.reopens);
        // The id moves along with the steps, so the next comparison is against the attachment in
        // use now.
        id = now;
    }
    // A change that cannot connect closes the kept attachment: no scan runs on the old one.
    EXPECT_THROW(
        connectForScan(
            connection,
            settings::MemIniFile::fromBytes(replaceLine(ini(), "database", "/nowhere.fdb")), true),
        DatabaseError);
    EXPECT_FALSE(connection.connected());
}

// barcode_first=auto takes the barcode-first statement only where the
// server would start it from an index led by the barcode value.
TEST(AutomaticStatement, FollowsTheIndexOnTheBarcodeValue) {
    // This test drops and creates indexes, so it works on a catalogue of its own and not on the
    // shared one.
    ScratchCatalogue catalogue(serverIni(scratchDatabasePath(serverAccess().dataDir, "auto")));
    Connection& admin = catalogue.admin();
    // The changes add up. The second step removes the only index led by the value, the third adds
    // one led by brcd_item, which does not help a search by value, and the fourth adds one led by
    // brcd_value while the third step's index is still there.
    const struct {
        const char* label;
        const char* change; // to the catalogue before the choice
        bool barcodeFirst;
    } steps[] = {
        {"an index on the value", nullptr, true},
        {"no index on the value", "drop index idx_barcodes_value", false},
        {"an index led by another column",
         "create index idx_barcodes_item_value on ctlg_itm_barcodes_ref (brcd_item, brcd_value)",
         false},
        {"an index where the value comes first",
         "create index idx_barcodes_value_item on ctlg_itm_barcodes_ref (brcd_value, brcd_item)",
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        if (step.change != nullptr)
            admin.execute(step.change);
        // A new connection for each step, opened after the index change, so the choice is made on
        // an attachment that did not see the earlier state.
        Connection connection;
        connectForScan(connection, settings::MemIniFile::fromBytes(catalogue.iniText()), false);
        const StatementChoice choice = chooseStatement(connection, 1);
        EXPECT_EQ(choice.barcodeFirst, step.barcodeFirst) << choice.plan;
        EXPECT_EQ(choice.plan.rfind("PLAN ", 0), 0u) << choice.plan;
        // The plan has to agree with the choice: without a usable index the barcode-first
        // statement would read a whole table, and that is the case in which it must not be chosen.
        EXPECT_EQ(readsWholeTable(choice.plan), !step.barcodeFirst) << choice.plan;
    }
}

TEST_F(ServerCatalogue, EachScanConnectsAfreshWithTheSettingsOfThatMoment) {
    Connection connection;
    Query query;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    connection.open();
    EXPECT_TRUE(connection.connected());
    // The next attempt disconnects, rebuilds every line and connects again.
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    // Configuring an open connection closes it, so an attachment made with old settings cannot
    // outlive the new ones.
    EXPECT_FALSE(connection.connected());
    // Ten lines after the second call as well. If configuring appended to the list instead of
    // rebuilding it, there would be twenty.
    EXPECT_EQ(connection.params().lines().size(), 10u);
    connection.open();
    EXPECT_TRUE(
        lookupBarcode(query, connection, {1, "сум", spaceComma}, LookupCode(fixture::milk)));
    connection.close();
    connection.close(); // closing a closed connection does nothing
    EXPECT_FALSE(connection.connected());

    // Outside the EXPECT_THROW on purpose of the check: a well-formed but wrong path must pass
    // here, and only the attach below may fail on it.
    configureConnection(connection, settings::MemIniFile::fromBytes(
                                        replaceLine(ini(), "database", "/nowhere.fdb")));
    EXPECT_THROW(connection.open(), DatabaseError);
    EXPECT_FALSE(connection.connected());
}

TEST_F(ServerCatalogue, ConnectionFailuresCarryTheClientsMessage) {
    // The expected text is searched for anywhere in the message, as the client adds more around
    // it. With an empty file, each missing setting takes a substitute value, and for the host that
    // is the word "error", which then appears in the message. A connection_timeout that is not a
    // number must still lead to the message about the host.
    const struct {
        std::string label, ini, expected;
    } cases[] = {
        {"server down", replaceLine(ini(), "port", "3059"),
         "Unable to complete network request to host \"127.0.0.1\".\n-Failed to establish a "
         "connection."},
        {"missing database",
         replaceLine(ini(), "database", "/var/lib/firebird/3.0/data/missing.fdb"),
         "I/O error during \"open\" operation for file \"/var/lib/firebird/3.0/data/missing.fdb\""},
        {"unresolvable host", replaceLine(ini(), "data_source", "no-such-host.invalid"),
         "Unable to complete network request to host \"no-such-host.invalid\".\n-Failed to locate "
         "host machine."},
        {"unresolvable host, client's own check",
         replaceLine(replaceLine(ini(), "data_source", "no-such-host.invalid"),
                     "connection_timeout", "error"),
         "Unable to complete network request to host \"no-such-host.invalid\".\n-Failed to locate "
         "host machine."},
        {"no settings file", "", "Unable to complete network request to host \"error\"."},
        {"wrong password", replaceLine(ini(), "password", "Wrong-Secret-42"),
         "Your user name and password are not defined."},
        // A lost line break put the password line into the value the client
        // quotes: the message shows the value up to "password".
        {"password in the database",
         replaceLine(ini(), "database",
                     "/var/lib/firebird/3.0/data/missing.fdb password=Wrong-Secret-42"),
         "I/O error during \"open\" operation for file \"/var/lib/firebird/3.0/data/missing.fdb "
         "********\""},
        {"password in the server",
         replaceLine(ini(), "data_source", "no-such-host.invalid PASSWORD=Wrong-Secret-42"),
         "Unable to complete network request to host \"no-such-host.invalid ********\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string message = connectError(c.ini);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The message is not printed when this check fails, because it would then contain the
        // server's real password. The check below may print it, as that password is made up.
        EXPECT_EQ(message.find(serverAccess().password), std::string::npos);
        EXPECT_EQ(message.find("Wrong-Secret-42"), std::string::npos) << message;
    }
}

TEST_F(ServerCatalogue, ValuesTheClientWouldCutAreRefusedNamingTheirKey) {
    // The call needs the class name in front: the new variable hides the function from its own
    // initializer onwards, so a plain database() would refer to the variable.
    const std::string database = ServerCatalogue::database();
    const std::string secret = "Secret-" + std::string(300, 'p');
    // The expected texts must stand at the very start of the message, which shows that the setting
    // was refused before a server was asked. The port 68586 is 65536 + 3050, so cut to 16 bits it
    // would quietly become 3050. 65535 is the highest port accepted, and 0 and negative numbers
    // are refused too.
    const struct {
        std::string key, value, expected;
    } cases[] = {
        // The client would take the name's length modulo 2^16 and open the real catalogue.
        {"database", database + std::string(65536, 'x'),
         "Connection setting \"database\" is too long"},
        {"database", database + std::string(1, '\0') + "x",
         "Connection setting \"database\" holds a NUL character"},
        {"data_source", std::string(40000, 'h'), "Connection setting \"data_source\" is too long"},
        {"port", "68586", "Connection setting \"port\" is 68586, outside 1 to 65535"},
        {"port", "-1", "Connection setting \"port\" is -1, outside 1 to 65535"},
        {"port", "0", "Connection setting \"port\" is 0, outside 1 to 65535"},
        {"user_id", std::string(256, 'u'), "Connection setting \"user_id\" is too long"},
        {"password", secret, "Connection setting \"password\" is too long"},
        {"password", "Secret-" + std::string(1, '\0') + "p",
         "Connection setting \"password\" holds a NUL character"},
    };
    for (const auto& c : cases) {
        // The trace gives the value's size instead of the value, which may be a password or run to
        // 65 thousand characters.
        SCOPED_TRACE(c.key + " of " + std::to_string(c.value.size()) + " bytes");
        const std::string message = connectError(replaceLine(ini(), c.key, c.value));
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        // "Secret-" begins each password value in the table, so finding it would mean that even
        // the start of a password had leaked into a message.
        EXPECT_EQ(message.find("Secret-"), std::string::npos);
    }
    // A NUL in a key name: a reader that stops at it would see another key.
    // Only a known key is named: the text before the NUL may be the password.
    for (const auto& [line, named] : {std::pair{std::string("password\0x=Secret-1\n", 20), true},
                                      std::pair{std::string("data\0_source=h\n", 15), false}}) {
        // The appended lines were built with explicit lengths, 20 and 15 bytes, since a string
        // made from the bare literal would end at the NUL. The part before the NUL is "password"
        // in the first, a known key that may be named, and "data" in the second, which is no key,
        // so only its line is given.
        const std::string message = connectError(ini() + line);
        EXPECT_EQ(message.rfind(named ? "Connection setting \"password\\0…\" on line "
                                      : "A connection setting on line ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("holds a NUL character in its name"), std::string::npos) << message;
        EXPECT_EQ(message.find("Secret-"), std::string::npos);
    }
    // At the limit the value still goes through. (Not tried for user_id: a
    // Firebird 3 server falls over on user names of 63 bytes and more.)
    EXPECT_EQ(connectError(replaceLine(ini(), "port", "65535")).find("Connection setting"),
              std::string::npos);
}

TEST_F(ServerCatalogue, ASlowStatementIsCancelledAtTheCommandTimeout) {
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    connection.open();
    Query slow;
    slow.setConnection(&connection);
    slow.setCommandTimeout(std::chrono::milliseconds(500));
    // Four copies of a system table without a join condition multiply to far more rows than can be
    // counted in half a second, so the statement needs no table of its own to be slow.
    slow.sql().push_back("select count(*) from rdb$types a, rdb$types b, rdb$types c, rdb$types d");
    const auto started = Clock::now();
    try {
        slow.open();
        // Reached only if the statement finished. FAIL leaves the test function at once, so the
        // checks below run only after a timeout.
        FAIL() << "the statement was not cancelled";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Command execution time-out of 500 ms expired"),
                  std::string::npos)
            << error.what();
    }
    // A wide margin over the 500 ms allows for a busy machine and still tells a cancelled
    // statement from one that was left to run.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 10.0);
    EXPECT_FALSE(slow.active());
    // The attachment survives and the next statement runs.
    Query query;
    EXPECT_TRUE(
        lookupBarcode(query, connection, {1, "сум", spaceComma}, LookupCode(fixture::milk)));
}

TEST_F(ServerCatalogue, AStatementThatLostItsLinkIsRetriedOnAFreshAttach) {
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    connection.open();
    // Inside this test the lambda hides the free function of the same name and is bound to the one
    // connection under test.
    const auto attachmentId = [&] {
        return std::get<double>(
            connection.run("select current_connection from rdb$database", std::chrono::seconds(10))
                .rows.at(0)
                .at(0));
    };
    const double before = attachmentId();
    // Deleting its row from mon$attachments makes the server end that attachment, while the client
    // side still believes it is connected. The cast matters: std::to_string of the double 12 would
    // write "12.000000" into the statement.
    catalogue().admin().execute("delete from mon$attachments where mon$attachment_id = " +
                                std::to_string(static_cast<long long>(before)));
    Query query;
    // The test does not reconnect by itself. The lookup has to notice the lost link, attach again
    // and repeat the statement, so the caller sees only the product.
    const auto texts =
        lookupBarcode(query, connection, {1, "сум", spaceComma}, LookupCode(fixture::milk));
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->price, "22 328 сум");
    // A different id proves that the old attachment was really gone and the answer came over a new
    // one.
    EXPECT_NE(attachmentId(), before);
}

TEST_F(ServerCatalogue, ALookupErrorIsAnErrorNotANotFound) {
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini()));
    connection.open();
    // The table has to exist, so that the server complains about the column and not about an
    // unknown table.
    catalogue().admin().execute("create table empty_catalogue (x integer)");
    Query query;
    query.setConnection(&connection);
    query.sql().push_back("select missing_column from empty_catalogue");
    try {
        query.open();
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Column unknown"), std::string::npos)
            << error.what();
        // The SQLSTATE is kept next to the text, so callers can tell kinds of failure apart
        // without searching the message.
        EXPECT_EQ(error.sqlState(), "42S22");
    }
    // An error in the statement is not a lost link, so the attachment must stay open.
    EXPECT_TRUE(connection.connected());
}

// A code that finds nothing is tried in its other forms, each with the
// same statement on the same connection, until one finds exactly one row.
TEST(OtherCodeForms, FirstSingleRowFormWinsAndShowsTheCataloguesBarcode) {
    ScratchCatalogue catalogue(serverIni(scratchDatabasePath(serverAccess().dataDir, "forms")),
                               false);
    // Items 3 and 4 share the barcode 0036000291452, so that form matches two rows, while the
    // 12-digit 036000291452 belongs to item 2 alone. One block carries all the inserts in a single
    // statement.
    catalogue.admin().execute(
        "execute block as begin\n"
        "insert into CTLG_ITM_ITEMS_REF values (1, 'W', 'Вода 0,5 л', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (2, 'U', 'Товар UPC', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (3, 'X', 'Первый', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (4, 'Y', 'Второй', 12, 0);\n"
        "insert into ctlg_itm_barcodes_ref values (1, 1, '4601234000017', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (2, 2, '036000291452', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (3, 3, '0036000291452', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (4, 4, '0036000291452', 0);\n"
        "insert into CTLG_ITM_PRICES_REF values (1, 1, 1, 55);\n"
        "insert into CTLG_ITM_PRICES_REF values (2, 2, 1, 7);\n"
        "end");
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(catalogue.iniText()));
    connection.open();
    // Filled by position: barcode first off, GS1 codes on, and "~" as the character that stands
    // for the group separator in a scan. In "10LOT~01…" it ends the lot number, which has no fixed
    // length; otherwise the 01 and the GTIN would be taken as part of the lot.
    LookupSettings gs1{1, "сум", spaceComma, false, true, "~"};
    using Forms = std::vector<std::pair<std::string, std::size_t>>;
    // Reduces the outcome to pairs of code and row count, so one comparison checks which forms
    // were tried, in what order, and how many rows each one found.
    auto formsOf = [](const LookupOutcome& outcome) {
        Forms forms;
        for (const CodeForm& form : outcome.forms)
            forms.emplace_back(form.code, form.rows);
        return forms;
    };
    Query query;

    // After the identifier ]d2 come 01 with the GTIN 04601234000017 and 21 with a serial that runs
    // up to the separator. The literal is split after each \x1D because a hex escape takes in
    // every hex digit that follows, and "\x1D91EE07" would be read as one oversized escape.
    const std::string bottle = "]d20104601234000017215Nv<3e+9qsFe2\x1D"
                               "91EE07\x1D"
                               "92Xmkq==";
    LookupOutcome outcome = lookupCode(query, connection, gs1, readScan(bottle, gs1));
    ASSERT_TRUE(outcome.texts.has_value());
    EXPECT_EQ(outcome.texts->name, "Вода 0,5 л");
    EXPECT_EQ(outcome.texts->barcode, "ШТРИХ-КОД: 4601234000017");
    // The scan itself goes first and finds nothing. The GTIN without its leading zero is the
    // second form and finds the single row.
    EXPECT_EQ(formsOf(outcome), (Forms{{bottle, 0}, {"4601234000017", 1}}));
    // The statement sent last is the one for the form, byte for byte.
    EXPECT_EQ(query.sql(), statementLines(gs1, LookupCode("4601234000017")));
    EXPECT_EQ(query.connection(), &connection);

    // Its 13-digit form finds two rows, its 12-digit one a single row.
    outcome = lookupCode(query, connection, gs1, readScan("10LOT~0100036000291452", gs1));
    ASSERT_TRUE(outcome.texts.has_value());
    EXPECT_EQ(outcome.texts->name, "Товар UPC");
    EXPECT_EQ(outcome.texts->barcode, "ШТРИХ-КОД: 036000291452");
    EXPECT_EQ(formsOf(outcome),
              (Forms{{"10LOT~0100036000291452", 0}, {"0036000291452", 2}, {"036000291452", 1}}));

    // Found as scanned: no other form is tried.
    outcome = lookupCode(query, connection, gs1, readScan("036000291452", gs1));
    // The value is the same one as in the previous scan's last form, but here it is the scan
    // itself, so one statement is enough.
    EXPECT_EQ(formsOf(outcome), (Forms{{"036000291452", 1}}));

    // A GTIN the catalogue does not hold is not found, whatever is near it.
    outcome = lookupCode(query, connection, gs1, readScan("0104601234000024", gs1));
    EXPECT_FALSE(outcome.texts.has_value());
    EXPECT_EQ(formsOf(outcome), (Forms{{"0104601234000024", 0}, {"4601234000024", 0}}));

    // Off: the code as scanned only.
    gs1.gs1Codes = false;
    // The settings go to both readScan and lookupCode, so the switch reaches the reading of the
    // scan as well as the search.
    outcome = lookupCode(query, connection, gs1, readScan(bottle, gs1));
    EXPECT_FALSE(outcome.texts.has_value());
    EXPECT_EQ(formsOf(outcome), (Forms{{bottle, 0}}));
    connection.close();
}

// The codes of today's packs, as scanners send them with identifiers on and
// off, against a catalogue that holds the barcodes printed on the packs.
// Literal and parameter alike; `lookups` counts the statements a scan runs.
TEST(OtherCodeForms, EveryCodeOnTodaysPacksFindsItsProduct) {
    // No prices are inserted, which does not matter here: an item without a price is still found,
    // and only names and statement counts are compared.
    ScratchCatalogue catalogue(serverIni(scratchDatabasePath(serverAccess().dataDir, "packs")),
                               false);
    catalogue.admin().execute(
        "execute block as begin\n"
        "insert into CTLG_ITM_ITEMS_REF values (1, 'W', 'Вода 0,5 л', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (2, 'G', 'Жевательная резинка', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (3, 'T', 'Сигареты', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (4, 'O', 'Сигареты старого образца', 12, 0);\n"
        "insert into CTLG_ITM_ITEMS_REF values (5, 'C', 'Коробка воды, 12 шт.', 12, 0);\n"
        "insert into ctlg_itm_barcodes_ref values (1, 1, '4601234000017', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (2, 2, '042100005264', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (3, 3, '4780101164394', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (4, 4, '46209443', 0);\n"
        "insert into ctlg_itm_barcodes_ref values (5, 5, '15012345678907', 0);\n"
        "end");
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(catalogue.iniText()));
    connection.open();
    // 04252614 is a shortened UPC whose full form is the stored 042100005264. The ]d1 code carries
    // 00000046209443, and the stored 46209443 is reached only with the fourth statement. The box
    // code 15012345678907 starts with 1, so there is no leading zero to drop. A product that is
    // not found still costs the statements for its forms.
    const struct {
        const char* code;
        const char* name; // empty: not found
        std::size_t lookups;
    } cases[] = {
        {"]E04601234000017", "Вода 0,5 л", 2},
        {"04601234000017", "Вода 0,5 л", 2},
        {"https://id.gs1.org/01/04601234000017/21/ABC?17=271231", "Вода 0,5 л", 2},
        {"]Q1HTTPS://brand.example.com/shop/01/4601234000017", "Вода 0,5 л", 2},
        {"04252614", "Жевательная резинка", 2},
        {"]E004252614", "Жевательная резинка", 3},
        {"]E00042100005264", "Жевательная резинка", 3},
        {"04780101164394TF&csaNNW1kK0tL", "Сигареты", 2},
        {"]d100000046209443x-8xfgOACZYQqTo", "Сигареты старого образца", 4},
        {"]I115012345678907", "Коробка воды, 12 шт.", 2},
        {"]E04601234000024", "", 2},
        {"https://id.gs1.org/AQnYUc1gmBUIEvY1VA", "", 1},
    };
    for (const bool prepared : {false, true}) {
        const LookupSettings gs1{.priceType = 1,
                                 .currencyName = "сум",
                                 .separators = spaceComma,
                                 .gs1Codes = true,
                                 .prepared = prepared};
        Query query;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.code) + (prepared ? ", prepared" : ""));
            const LookupOutcome outcome = lookupCode(query, connection, gs1, readScan(c.code, gs1));
            EXPECT_EQ(outcome.texts ? outcome.texts->name : "", c.name);
            // The outcome keeps one entry per statement run, so the size shows that the search
            // stopped at the first form that found a single row.
            EXPECT_EQ(outcome.forms.size(), c.lookups);
            // However many forms were tried, the query must come back attached to the caller's
            // connection, as it is used again for the next case.
            EXPECT_EQ(query.connection(), &connection);
        }
    }
    // Not found, and the log says why.
    Query query;
    const LookupSettings gs1{
        .priceType = 1, .currencyName = "сум", .separators = spaceComma, .gs1Codes = true};
    // This address holds its data in a packed form, so no GTIN is taken from it and only the scan
    // itself is looked up. The reason has to say so, or the log would show a plain miss.
    const LookupOutcome compressed =
        lookupCode(query, connection, gs1, readScan("https://id.gs1.org/AQnYUc1gmBUIEvY1VA", gs1));
    EXPECT_NE(compressed.notFoundReason.find("compressed"), std::string::npos);
    connection.close();
}

// The client built for Windows carries no database engine: Linux only.
#ifndef _WIN32
TEST(EmbeddedCatalogue, LooksUpWithoutAServer) {
    // Must be a modifiable string, because mkdtemp writes the folder's final name over the six X
    // characters.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kiosk-embedded-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    {
        const std::string ini = embeddedIni((folder / "catalogue.fdb").string());
        ScratchCatalogue catalogue(ini);
        catalogue.admin().close(); // an embedded file is opened by one process at a time
        const auto texts = lookUp(ini, fixture::noVat);
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(texts->price, "1 234,5 сум");
        EXPECT_EQ(texts->name, "Хлеб без НДС");
        EXPECT_EQ(texts->vat, "Без НДС");
        // The rule of exactly one row holds in the embedded engine as well. This is also the
        // second lookup on the file, so the first one must have closed it.
        EXPECT_FALSE(lookUp(ini, fixture::sharedBarcode).has_value());
    }
    // Stands after the inner block, whose end destroys the catalogue, so the database file is no
    // longer in use when its folder is removed.
    std::filesystem::remove_all(folder);
}
#endif
