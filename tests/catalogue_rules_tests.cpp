// The catalogue rules that need no database: names, statement text, texts.
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/DatabaseName.h"
#include "catalogue/DigitalLink.h"
#include "catalogue/Gs1Code.h"
#include "catalogue/PriceFormat.h"
#include "catalogue/ScannedCode.h"
#include "catalogue/client/DatabaseError.h"
#include "localcopy/LocalCopy.h"
#include "localcopy/NewCopyFile.h"
#include "platform/UserSeparators.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

using namespace catalogue;

// Each row gives the four settings and the one string they must become. TCPIP keeps the slash and
// port even with an empty server, while Local and an unknown protocol leave both out and pass the
// database on bare. Given a server, those two fall back to the TCPIP form. The spx row drops the
// port. The port "$BF2" is read as hexadecimal: 11*256 + 15*16 + 2 = 3058.
TEST(DatabaseName, FollowsTheProtocol) {
    const struct {
        const char *protocol, *server, *port, *database, *expected;
    } cases[] = {
        {"TCPIP", "shop-server", "3050", "/data/shop.fdb", "shop-server/3050:/data/shop.fdb"},
        {"tcpip", "10.0.0.5", "error", "shop", "10.0.0.5/0:shop"}, // a port that is no number is 0
        {"TCPIP", "", "3050", "shop", "/3050:shop"},
        {"NetBEUI", "SRV", "3050", "C:\\db\\shop.fdb", "\\\\SRV@3050\\C:\\db\\shop.fdb"},
        {"spx", "SRV", "3050", "shop", "SRV@shop"},
        {"Local", "", "3050", "/var/db/shop.fdb", "/var/db/shop.fdb"},
        {"Local", "shop-server", "3050", "shop", "shop-server/3050:shop"},
        {"carrier pigeon", "", "3050", "shop", "shop"},
        {"carrier pigeon", "srv", "$BF2", "shop", "srv/3058:shop"},
    };
    for (const auto& c : cases) {
        // The rows share one EXPECT line, so the trace tells which protocol and server a failure
        // belongs to.
        SCOPED_TRACE(std::string(c.protocol) + " " + c.server);
        EXPECT_EQ(databaseName(c.protocol, c.server, c.port, c.database), c.expected);
    }
}

// The test configures one connection twice. The second pass, with an empty file, shows that
// nothing of the first survives and which text stands in for each missing setting.
TEST(ConnectionSetup, BuildsTheTenLinesInOrder) {
    Connection connection;
    // This line is missing from the expected list below, so configureConnection has to empty the
    // parameters before it adds its own. Without that, a second attempt would carry settings of
    // the first.
    connection.params().add("Leftover=from an earlier attempt");
    // The password holds both "=" and ";" to pin down that a value runs from the first "=" to the
    // end of its line. The keys stand in another order than the result, whose order comes from
    // configureConnection and not from the file.
    configureConnection(connection, settings::MemIniFile::fromBytes(
                                        "[CONNECTION]\ndatabase=/data/shop.fdb\nuser_id=KIOSK\n"
                                        "password=a=b;c\ndata_source=srv\nport=3050\n"
                                        "Protocol=TCPIP\nconnection_timeout=5\n"));
    // Comparing whole vectors checks text, order and count together. user_id turns into User_Name
    // and data_source into Server; CharacterSet, DriverID and Pooled are not in the file and are
    // fixed values.
    const std::vector<std::string> expected = {
        "Database=/data/shop.fdb",
        "User_Name=KIOSK",
        "Password=a=b;c",
        "Server=srv",
        "Port=3050",
        "CharacterSet=utf8",
        "DriverID=FB",
        "Protocol=TCPIP",
        "LoginTimeOut=5",
        "Pooled=false",
    };
    EXPECT_EQ(connection.params().lines(), expected);
    EXPECT_EQ(connection.driverName(), "FB");
    // The line was written as "Password=" and is asked for as "password", so names are matched
    // without regard to case. The value comes back with its own "=" intact.
    EXPECT_EQ(connection.params().value("password"), "a=b;c");

    // An empty file is not refused. Each setting read from it becomes the word "error", except
    // Protocol, which falls back to TCPIP; the three fixed lines stay as they were.
    configureConnection(connection, settings::MemIniFile::fromBytes(""));
    const std::vector<std::string> defaults = {
        "Database=error",     "User_Name=error",   "Password=error", "Server=error",
        "Port=error",         "CharacterSet=utf8", "DriverID=FB",    "Protocol=TCPIP",
        "LoginTimeOut=error", "Pooled=false",
    };
    EXPECT_EQ(connection.params().lines(), defaults);
    // This ties the defaults to databaseName: the protocol is TCPIP, and the port "error" is no
    // number, so it becomes 0 between the server "error" and the database "error".
    EXPECT_EQ(connection.databaseName(), "error/0:error");

    const Connection::Options& options = connection.options();
    EXPECT_TRUE(options.autoReconnect);
    EXPECT_EQ(options.commandTimeout.count(), 10000);
}

// A NUL in a key's name refuses the file; the refusal names the key only
// when it is a known one, as the text before the NUL may be the password.
TEST(ConnectionSetup, ANulInAKeyNameNamesOnlyAKnownKey) {
    // The lengths are given to std::string because a plain literal would end at its first NUL. For
    // the first row that is 8 for the key, 1 for the NUL, 2 for "x=" and 8 for the value, 19 in
    // all. The third row starts with a known key but is not equal to one up to the NUL, so its
    // message must not name anything.
    const struct {
        std::string line, expected;
    } cases[] = {
        {std::string("password\0x=Secret-1", 19),
         "Connection setting \"password\\0…\" on line 2 holds a NUL character in its name"},
        {std::string("Secret-1\0x=y", 12),
         "A connection setting on line 2 holds a NUL character in its name"},
        {std::string("password Secret-1\0x=y", 21),
         "A connection setting on line 2 holds a NUL character in its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Connection connection;
        try {
            configureConnection(connection,
                                settings::MemIniFile::fromBytes("[CONNECTION]\n" + c.line + "\n"));
            // Without this a file that was accepted would reach the end of the try block and the
            // test would pass without checking anything.
            ADD_FAILURE() << "not refused";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.what(), c.expected);
        }
    }
}

// The statement is checked as the text a Query would send. The code passes through LookupCode,
// which trims it to 12'34, and then becomes the literal '12''34'; the price type -2 is written as
// a bare number.
TEST(LookupStatement, IsTheFourLinesWithTheCodeAsALiteral) {
    Query query;
    for (auto& line : lookupStatementLines(-2, LookupCode("  12'34\t")))
        query.sql().push_back(line);
    // The price type is part of the LEFT join's condition, not of WHERE. An item without a price
    // of that type therefore still gives a row, and COALESCE turns its missing price into 0; moved
    // to WHERE, the condition would drop such items. sqlText ends each line with CR LF, the last
    // one too.
    EXPECT_EQ(query.sqlText(),
              " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
              "CTLG_ITM_ITEMS_REF \r\n"
              " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = -2\r\n"
              " join ctlg_itm_barcodes_ref on brcd_item = itm_id \r\n"
              " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = '12''34';\r\n");
    EXPECT_EQ(query.commandTimeout().count(), 10000);

    // Blanks, tabs and line ends are cut from both ends, then each quote inside is doubled and one
    // is put on either side. A lone quote thus gives four: two for itself and two around it.
    // Semicolons and dashes need no change, since with the quotes doubled they stay within the
    // literal. An empty or blank code is still a valid literal, ''.
    const struct {
        const char *code, *literal;
    } cases[] = {
        {"4600000000011", "'4600000000011'"},
        {"", "''"},
        {" \r\n\t", "''"},
        {"'", "''''"},
        {"' OR '1'='1", "''' OR ''1''=''1'"},
        {"x'; drop table t; --", "'x''; drop table t; --'"},
        {"  ШК 01 ", "'ШК 01'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(codeLiteral(LookupCode(c.code)), c.literal);
    }
}

// This variant starts from the barcodes and joins the items to them, with the same column list,
// literal and conditions as the other statement, so whoever reads the rows need not know which was
// sent. Items have to be joined before prices, because the price join refers to ITM_ID.
TEST(LookupStatement, BarcodeFirstKeepsColumnsLiteralsAndConditions) {
    Query query;
    for (auto& line : barcodeFirstStatementLines(-2, LookupCode("  12'34\t")))
        query.sql().push_back(line);
    EXPECT_EQ(query.sqlText(),
              " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
              "ctlg_itm_barcodes_ref \r\n"
              " join CTLG_ITM_ITEMS_REF on itm_id = brcd_item \r\n"
              " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = -2\r\n"
              " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = '12''34';\r\n");

    // Off by default: the original statement, byte for byte.
    LookupSettings settings{7, "сум", {" ", ","}};
    // The settings list stops before barcodeFirst, so its default applies here. The first value,
    // 7, has to arrive in the statement as the price type.
    EXPECT_EQ(statementLines(settings, LookupCode("x'y")),
              lookupStatementLines(7, LookupCode("x'y")));
    settings.barcodeFirst = true;
    // With nothing but the flag changed, the same settings and code must give the other statement,
    // which shows that the flag alone makes the choice.
    EXPECT_EQ(statementLines(settings, LookupCode("x'y")),
              barcodeFirstStatementLines(7, LookupCode("x'y")));
}

// formatPrice rounds to three decimals, drops trailing zeros and the decimal separator with them,
// and groups the whole part by threes. The separators come from the caller, so most of these
// results do not depend on the machine's settings.
TEST(PriceFormat, FormatsWithTheGivenSeparators) {
    const NumberSeparators spaceComma{" ", ","};
    // Rounding has to come before grouping: 999.9996 rounds up to 1000 and only then needs a
    // separator, giving "1 000". The sign is decided after rounding too, as -0.0004 becomes zero
    // and must not be shown as "-0". The halfway rows compare the number as written in decimal, so
    // 1.0005 goes up to 1,001 and -1.0005 goes down to -1,001.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {22328, "22 328"},
        {1234.5, "1 234,5"},
        {0.25, "0,25"},
        {7.0004, "7"},
        {0, "0"},
        {-0.0, "0"},
        {-0.0004, "0"},
        {-1234.5, "-1 234,5"},
        {999.9996, "1 000"},
        {999999.9995, "1 000 000"},
        {1.0005, "1,001"}, // halfway, decided: away from zero on the decimal value
        {2.0625, "2,063"},
        {-1.0005, "-1,001"},
        {0.0005, "0,001"},
        {0.00049, "0"},
        {100, "100"},
        {1000, "1 000"},
        {1234567.891, "1 234 567,891"},
        {1e15, "1 000 000 000 000 000"},
        {123.456789, "123,457"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatPrice(c.value, spaceComma), c.expected);
    }
    // The no-break space takes two bytes in UTF-8, so a separator has to be handled as a string;
    // code that took one char of it would write broken text.
    const NumberSeparators multiByte{"\u00A0", "."};
    EXPECT_EQ(formatPrice(1234567.5, multiByte), "1\u00A0234\u00A0567.5");
    // An empty thousands separator means no grouping and is not replaced by a default.
    EXPECT_EQ(formatPrice(1234567.5, NumberSeparators{"", "."}), "1234567.5");
    // Infinity and NaN have no digits to group or round, so they come out as fixed words instead
    // of going through the steps above.
    EXPECT_EQ(formatPrice(std::numeric_limits<double>::infinity(), spaceComma), "INF");
    EXPECT_EQ(formatPrice(std::nan(""), spaceComma), "NAN");
}

#ifdef _WIN32
// Run with Russian regional settings (under wine: LANG=ru_RU.UTF-8 at its start).
TEST(PriceFormat, TakesSeparatorsFromTheUsersRegionalSettings) {
    // The result depends on the regional settings the process runs under. The decimal separator is
    // checked by itself first, so that under other settings the failure shows the cause.
    const NumberSeparators ru = platform::separatorsFromUserLocale();
    EXPECT_EQ(ru.decimal, ",");
    EXPECT_EQ(formatPrice(22328, ru), "22\u00A0328");
    EXPECT_EQ(formatPrice(1234.5, ru), "1\u00A0234,5");
}
#else
// The steps depend on their order: LC_ALL is changed before each reading and removed again before
// the test may skip, so the setting does not reach later tests.
TEST(PriceFormat, TakesSeparatorsFromTheLocaleTheEnvironmentNames) {
    ::setenv("LC_ALL", "C", 1);
    const NumberSeparators c = platform::separatorsFromUserLocale();
    EXPECT_EQ(c.decimal, ".");
    EXPECT_EQ(c.thousands, "");
    ::setenv("LC_ALL", "no_such_locale.UTF-8", 1);
    // A locale that cannot be found gives the decimal point instead of an error. The skip below
    // relies on this: it takes a point under ru_RU.UTF-8 as the sign that the locale is not
    // installed.
    EXPECT_EQ(platform::separatorsFromUserLocale().decimal, ".");
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1); // generated by the install script
    const NumberSeparators ru = platform::separatorsFromUserLocale();
    ::unsetenv("LC_ALL");
    if (ru.decimal == ".")
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
    // The grouping sign here is U+202F, a narrow no-break space, where the Windows test expects
    // U+00A0. Both come from the system's locale data, so the two expectations cannot be shared.
    EXPECT_EQ(formatPrice(22328, ru), "22\u202F328");
    EXPECT_EQ(formatPrice(1234.5, ru), "1\u202F234,5");
    // The window toolkit switches the process's C locale to the user's; the
    // digits must not change with it.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
    // The process's C locale now has a comma as its decimal separator, which changes what the C
    // library's number functions write and read. The three values cover grouping, a sign lost in
    // rounding and a halfway case, each with the result it had under "C".
    EXPECT_EQ(formatPrice(22328, {" ", ","}), "22 328");
    EXPECT_EQ(formatPrice(-0.0004, {" ", ","}), "0");
    EXPECT_EQ(formatPrice(1.0005, {" ", ","}), "1,001");
    // The C locale belongs to the whole process, so it is set back for the tests that run after
    // this one.
    std::setlocale(LC_ALL, "C");
}
#endif

// These texts are compared to the last blank. priceText trims the currency but keeps the blank
// before it even when the currency is empty, hence "0 ". For VAT, exactly -1 stands for "without";
// 0, -1.5 and -0.999 all give the other note, so the check is for equality and not for a negative
// number.
TEST(DisplayTexts, AreBuiltFromTheRow) {
    const NumberSeparators s{" ", ","};
    EXPECT_EQ(priceText(22328, "сум", s), "22 328 сум");
    EXPECT_EQ(priceText(22328, "  UZS ", s), "22 328 UZS");
    EXPECT_EQ(priceText(0, "", s), "0 ");
    EXPECT_EQ(barcodeText("4600000000011"), "ШТРИХ-КОД: 4600000000011");
    EXPECT_EQ(vatNote(-1), "Без НДС");
    for (double vat : {12.0, 0.0, -1.5, -0.999})
        EXPECT_EQ(vatNote(vat), "С учетом НДС ");
}

// Element strings as scanners send them, after the GS1 General
// Specifications' examples: GTIN 09501101530003 with a date (17) and a lot
// (10), a variable-measure GTIN-14 with a net weight (3103), a marking code
// with a serial (21) and crypto tails (91, 92) behind group separators.
TEST(Gs1Code, TakesTheGtinOfAnElementString) {
    // The count and char constructor turns the single separator character into a string, so that
    // it can be joined to the texts below.
    const std::string gs(1, groupSeparator);
    // Read in order, this is (01) with the GTIN 04601234000017, (21) with the serial
    // 5Nv<3e+9qsFe2, a separator, (91) with EE07, a separator, and (92) with the rest.
    const std::string marking =
        "0104601234000017215Nv<3e+9qsFe2" + gs + "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=";
    // Whether (01) is found depends on knowing where the element before it ends. A date (17) has
    // six digits, so in 171407040109501101530003 the next element starts right after 140704. A lot
    // (10) runs on until a separator, so without one it swallows the (01) behind it. With the
    // cut-short date, 140701 is taken as the date and what remains starts with 09, not 01.
    const struct {
        const char* what;
        std::string text;
        // This is an extra text to be read as the group separator, which may be several characters
        // long. Empty names none; the real separator character is recognised either way, as the
        // marking code row shows.
        std::string separator;
        std::string gtin; // empty: none
    } cases[] = {
        {"GTIN alone", "0109501101530003", "", "09501101530003"},
        {"GS1 DataMatrix, date and lot",
         "]d2010950110153000317140704"
         "10AB-123",
         "", "09501101530003"},
        {"GS1-128",
         "]C1010950110153000317140704"
         "10AB-123",
         "", "09501101530003"},
        {"GS1 QR", "]Q30109501101530003", "", "09501101530003"},
        {"GS1 DataBar, net weight", "]e001950123456789033103000123", "", "95012345678903"},
        {"marking code, separators present", "]d2" + marking, "", "04601234000017"},
        {"marking code, separators dropped", "0104601234000017215Nv<3e+9qsFe291EE0792Xmkq", "",
         "04601234000017"},
        {"FNC1 sent as a leading separator", gs + "0109501101530003", "", "09501101530003"},
        {"bad check digit", "0109501101530004", "", ""},
        {"too short", "]d2010950110153000", "", ""},
        {"letter in the GTIN", "01095011015300O3", "", ""},
        {"not a GS1 symbology", "]d10109501101530003", "", ""},
        {"EAN-13 symbology identifier", "]E04601234000017", "", ""},
        {"(01) after a predefined-length date", "171407040109501101530003", "", "09501101530003"},
        {"(01) after a lot ended by GS", "10AB-123" + gs + "0109501101530003", "",
         "09501101530003"},
        {"(01) after a lot ended by the admin's separator", "10AB-123~0109501101530003", "~",
         "09501101530003"},
        {"... a separator of several characters", "10AB-123<GS>0109501101530003", "<GS>",
         "09501101530003"},
        {"(01) after a lot with no separator: lot data", "10AB-1230109501101530003", "", ""},
        {"~ is data unless named", "10AB-123~0109501101530003", "", ""},
        {"(01) after a cut-short date", "1714070109501101530003", "", ""},
        {"(02) is not the item's GTIN",
         "020950110153000337"
         "10",
         "", ""},
        {"(8006) is not a GTIN", "8006095011015300030102", "", ""},
        {"(00) SSCC only", "00095011015000000017", "", ""},
        {"plain EAN-13", "4601234000017", "", ""},
        {"Cyrillic", "ЯБЛОКО-1", "", ""},
        {"empty", "", "", ""},
        {"AI alone", "01", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The function returns an optional, and value_or("") folds "no GTIN" into the empty string
        // the table uses for it.
        const auto gtin = gtinOfElementString(c.text, c.separator);
        EXPECT_EQ(gtin.value_or(""), c.gtin);
    }
}

TEST(Gs1Code, CheckDigit) {
    // The valid codes have 14, 13, 12 and 8 digits. The weights 3 and 1 alternate from the right:
    // for 96385074 that is 27+6+9+8+15+0+21 = 86, and 4 more makes 90. Counting from the right is
    // also why zeros put in front of a code leave its check digit valid.
    for (const char* valid : {"09501101530003", "4601234000017", "036000291452", "96385074"})
        EXPECT_TRUE(hasValidCheckDigit(valid)) << valid;
    // Besides wrong digits, the empty string, a lone digit and a code with a letter must give
    // false, so callers may pass in text they have not looked at before.
    for (const char* invalid : {"09501101530004", "4601234000018", "036000291453", "", "7", "12a4"})
        EXPECT_FALSE(hasValidCheckDigit(invalid)) << invalid;
}

// The forms tried after the code as scanned, in order.
TEST(Gs1Code, OtherFormsOfACode) {
    using Forms = std::vector<std::string>;
    // The forms leave out the scanned code itself. A GTIN is shortened by its leading zeros:
    // 00000096385074 has six, so it yields 13, 12 and 8 digits, while 00036000291452 has three and
    // stops at 12. 95012345678903 starts with 9 and stays whole. A failed check digit yields an
    // empty list, so a misread code is not looked up in another form.
    const struct {
        std::string code;
        Forms forms;
    } cases[] = {
        {"036000291452", {"0036000291452"}},    // UPC-A as EAN-13
        {" 0036000291452\t", {"036000291452"}}, // EAN-13 with a leading 0 as UPC-A
        {"036000291453", {}},                   // bad check digit: no other form
        {"0036000291453", {}},
        {"4601234000017", {}}, // an EAN-13 is only itself
        {"]d20104601234000017215Nv<3e", {"4601234000017"}},
        {"0100036000291452", {"0036000291452", "036000291452"}},
        {"0100000096385074", {"0000096385074", "000096385074", "96385074"}}, // GTIN-8
        {"0195012345678903", {"95012345678903"}},                            // no shorter form
        {"0109501101530004", {}},
        {"ШК-ХЛЕБ-01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(otherCodeForms(c.code, ""), c.forms);
    }
}

// GS1's zero suppression, each of its four rules (the last digit of the six
// says which) under both number systems; after the GS1 General
// Specifications' UPC-E rules, with the pack of 04252614 (UPC-A 042100005264).
TEST(Gs1Code, UpcEExpandsToUpcA) {
    // Trace of 04252614: number system 0, six digits 425261, check digit 4. The last of the six is
    // 1, so the manufacturer is 4, 2, 1 filled up to 42100 and the item is 526 filled up to 00526,
    // giving 0 42100 00526 4. The refused rows such as 01204534 would expand to a number that an
    // earlier rule already writes, so each UPC-A keeps a single short form.
    const struct {
        const char* upcE;
        const char* upcA; // empty: none
    } cases[] = {
        {"04252614", "042100005264"}, // 0-2: manufacturer d1 d2 d6, item d3 d4 d5
        {"01234505", "012000003455"},
        {"19876520", "198200007650"}, // number system 1
        {"01234531", "012300000451"}, // 3: manufacturer d1-d3, item d4 d5
        {"01234543", "012340000053"}, // 4: manufacturer d1-d4, item d5
        {"01234565", "012345000065"}, // 5-9: manufacturer d1-d5, item d6
        {"07654307", "076000005437"},
        {"01204534", ""}, // 3 after a third digit of 0-2: written 01204504
        {"01230545", ""}, // 4 after a fourth digit of 0: written 01230535
        {"01234053", ""}, // 5-9 after a fifth digit of 0: written 01234543
        {"04252615", ""}, // the check digit is the UPC-A's
        {"24252614", ""}, // number systems 0 and 1 only
        {"94252614", ""},
        {"0425261", ""},
        {"042526140", ""},
        {"0425261x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upcE);
        EXPECT_EQ(upcAOfUpcE(c.upcE).value_or(""), c.upcA);
    }
}

// What the identifier in front says decides how the data is read: the GS1
// General Specifications' list of identifiers for its carriers (]E0 13 digits
// for EAN-13, UPC-A and UPC-E; ]E3 with an add-on; ]E4 EAN-8; ]I1 ITF-14; ]C1,
// ]e0, ]d2, ]Q3, ]J1 element strings; ]d1, ]Q1 Digital Link URIs) and
// ISO/IEC 15424's form for all others. The forms are the whole list, the
// scanned code first.
TEST(ScannedCode, SymbologyIdentifiers) {
    using Forms = std::vector<std::string>;
    // An identifier is "]", a letter and one more character, and the letter's case matters. For a
    // carrier of element strings the bare data is not a form, just the GTIN in it; for ]C0 or ]A0
    // the bare data is. An add-on is first kept and then cut off: 460123400001712 has 15 digits,
    // 13 for the EAN-13 and 2 for the add-on. Data that does not fit its identifier adds no form.
    const struct {
        const char* what;
        std::string code;
        Forms forms;
    } cases[] = {
        {"EAN-13", "]E04601234000017", {"]E04601234000017", "4601234000017"}},
        {"UPC-A with its leading 0",
         "]E00036000291452",
         {"]E00036000291452", "0036000291452", "036000291452"}},
        {"UPC-E the scanner expanded",
         "]E00042100005264",
         {"]E00042100005264", "0042100005264", "042100005264"}},
        {"UPC-A sent as 12 digits",
         "]E0036000291452",
         {"]E0036000291452", "036000291452", "0036000291452"}},
        {"UPC-E sent unexpanded",
         "]E004252614",
         {"]E004252614", "04252614", "042100005264", "0042100005264"}},
        {"]E0 with a bad check digit", "]E04601234000018", {"]E04601234000018"}},
        {"EAN-13 with a 2-digit add-on",
         "]E3460123400001712",
         {"]E3460123400001712", "460123400001712", "4601234000017"}},
        {"UPC-A with a 5-digit add-on",
         "]E3003600029145251234",
         {"]E3003600029145251234", "003600029145251234", "0036000291452", "036000291452"}},
        {"EAN-8", "]E496385074", {"]E496385074", "96385074"}},
        {"an EAN-8 is never read as UPC-E", "]E401234565", {"]E401234565", "01234565"}},
        {"ITF-14 of a case", "]I115012345678907", {"]I115012345678907", "15012345678907"}},
        {"ITF-14 with indicator 0",
         "]I104601234000017",
         {"]I104601234000017", "04601234000017", "4601234000017"}},
        {"GS1-128", "]C10104601234000017", {"]C10104601234000017", "4601234000017"}},
        {"GS1 DotCode", "]J10104601234000017", {"]J10104601234000017", "4601234000017"}},
        {"GS1 DataBar", "]e00195012345678903", {"]e00195012345678903", "95012345678903"}},
        {"a shop's own Code 128", "]C0SHELF-0042", {"]C0SHELF-0042", "SHELF-0042"}},
        {"Code 39", "]A0ABC-123", {"]A0ABC-123", "ABC-123"}},
        {"an identifier of no GS1 carrier",
         "]X04601234000017",
         {"]X04601234000017", "4601234000017"}},
        {"letter case counts: ]D2 is not DataMatrix",
         "]D20104601234000017",
         {"]D20104601234000017", "0104601234000017"}},
        {"plain DataMatrix text", "]d1ЯБЛОКО-1", {"]d1ЯБЛОКО-1", "ЯБЛОКО-1"}},
        {"Digital Link in a QR code",
         "]Q1https://id.gs1.org/01/04601234000017",
         {"]Q1https://id.gs1.org/01/04601234000017", "4601234000017"}},
        {"... in a DataMatrix",
         "]d1https://id.gs1.org/01/04601234000017",
         {"]d1https://id.gs1.org/01/04601234000017", "4601234000017"}},
        {"a web address without a GTIN",
         "]Q1https://example.com/menu",
         {"]Q1https://example.com/menu"}},
        {"an identifier alone", "]E0", {"]E0"}},
        {"no identifier: ] and a digit", "]0104601234000017", {"]0104601234000017"}},
        {"no identifier: too short", "]E", {"]E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the vectors whole checks order as well as content, and a form listed twice or
        // one too many fails too. The empty second argument names no extra separator.
        EXPECT_EQ(readScannedCode(c.code, "").forms, c.forms);
    }
}

// GS1 Digital Link URIs after the URI syntax's own examples (GTIN
// 09521234543213 under id.gs1.org and a brand's domain, batch, serial,
// percent-encoding, data attributes in the query) and the rules it states:
// any domain and path stem, the right-most key, qualifiers 22, 10, 21 in that
// order, zero-suppressed GTINs; the compressed form is recognised only.
TEST(DigitalLink, ReadsTheGtinOfTheUri) {
    // The path is split at "/" before percent signs are decoded; otherwise the lot ABC%2F123 would
    // fall into two segments and the pairs after it would shift. The right-most key counts, yet a
    // "01" that is the value of a serial or lot is no key. Query and fragment do not take part. A
    // slash at the very end is allowed, while a qualifier with an empty value is refused.
    const struct {
        const char* uri;
        const char* gtin;   // empty: none
        const char* reason; // a part of the reason when none
    } cases[] = {
        {"https://id.gs1.org/01/09521234543213", "09521234543213", ""},
        {"https://id.gs1.org/01/09521234543213/10/ABC123/21/12345", "09521234543213", ""},
        {"https://id.gs1.org/01/09521234543213/10/ABC123?17=261231", "09521234543213", ""},
        {"https://example.com/products/01/09521234543213", "09521234543213", ""},
        {"https://brand.example.com/shop/01/04601234000017/21/ABC123?17=271231", "04601234000017",
         ""},
        {"https://example.com/a/b/c/01/09521234543213/22/2A/10/ABC%2F123/21/12345?17=180426#top",
         "09521234543213", ""},
        {"HTTPS://ID.GS1.ORG/01/09521234543213", "09521234543213", ""},
        {"hTtP://example.com/01/09521234543213", "09521234543213", ""},
        {"https://user@example.com:8443/p/01/09521234543213", "09521234543213", ""},
        {"https://id.gs1.org/01/9521234543213", "09521234543213", ""}, // GTIN-13
        {"https://example.com/01/614141123452", "00614141123452", ""}, // GTIN-12
        {"https://example.com/01/96385074", "00000096385074", ""},     // GTIN-8
        {"https://example.com/%30%31/%30%39521234543213", "09521234543213", ""},
        {"https://example.com/01/09521234543213/", "09521234543213", ""},
        {"https://example.com/01/09521234543213/22/A/21/B", "09521234543213", ""},
        {"https://example.com/01/09521234543213/235/TPX-1", "09521234543213", ""},
        {"https://example.com/gtin/09521234543213/lot/ABC/ser/1", "09521234543213", ""},
        {"https://example.com/01/shop/01/09521234543213", "09521234543213", ""},
        {"https://example.com/01/09521234543213/21/01", "09521234543213", ""},
        {"https://example.com/01/09521234543213/10/01/21/01", "09521234543213", ""},
        {"https://example.com/01/09521234543213?01=04601234000017", "09521234543213", ""},
        {"https://example.com/01/09521234543213#/01/04601234000017", "09521234543213", ""},

        {"https://example.com/01/09521234543214", "", "check digit"},
        {"https://example.com/01/95212345432", "", "check digit"}, // 11 digits
        {"https://example.com/01/0952123454321X", "", "check digit"},
        {"https://example.com/01/09521234543213/21/12345/10/ABC", "", "in this order"},
        {"https://example.com/01/09521234543213/21/1/21/2", "", "in this order"},
        {"https://example.com/01/09521234543213/21/S/235/T", "", "in this order"},
        {"https://example.com/01/09521234543213/17/271231", "", "in this order"},
        {"https://example.com/01/09521234543213/10/", "", "in this order"},
        {"https://example.com/01/09521234543213/21/AB%2", "", "percent"},
        {"https://example.com/01/09521234543213/21/AB%ZZ", "", "percent"},
        {"https://id.gs1.org/AQnYUc1gmBUIEvY1VA", "", "compressed"},
        {"https://brand.example.com/q/AQnYUc1gmBUIEvY1VA", "", "compressed"},
        {"https://id.gs1.org/00/106141411234567897", "", "no GTIN"}, // an SSCC
        {"https://example.com/shop?next=/01/09521234543213", "", "no GTIN"},
        {"https://example.com/menu", "", "no GTIN"},
        {"https://example.com/summer-sale-2027", "", "no GTIN"}, // a word, not compressed
        {"https://example.com/", "", "no GTIN"},
        {"https://example.com", "", "without a path"},
        {"https:///01/09521234543213", "", "without a domain"},
        {"ftp://example.com/01/09521234543213", "", "not a web address"},
        {"https:/example.com/01/09521234543213", "", "not a web address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const DigitalLinkReading reading = readDigitalLink(c.uri);
        // The GTIN comes back with 14 digits whatever length the URI has, so 96385074 is filled up
        // with six zeros.
        EXPECT_EQ(reading.gtin.value_or(""), c.gtin);
        // The reason is searched for a part, so its wording may change around that part. An empty
        // part is found at position 0, so in rows with a GTIN this line holds for whatever the
        // reason says.
        EXPECT_NE(reading.reason.find(c.reason), std::string::npos) << reading.reason;
    }
}

// The tobacco pack's code without AIs, after the national marking operator's
// published example 04780101164394 TF&csaN NW1kK0tL: recognised by its shape
// alone, so nothing else 29 characters long may pass for it.
TEST(ScannedCode, MarkingCodeWithoutAIs) {
    // The shape is a 14-digit GTIN with a valid check digit and 15 characters of set 82. The last
    // row has the right length and characters too, but its first 14 characters are 01046012340000;
    // their weighted sum is 41, which asks for 9 and not 0, so the check digit alone tells it from
    // a pack.
    const struct {
        const char* what;
        // The literal with \x1D is split in two because the "c" after it is also a hexadecimal
        // digit and would be read as part of the escape.
        std::string text;
        std::string gtin; // empty: none
    } cases[] = {
        {"the published example", "04780101164394TF&csaNNW1kK0tL", "04780101164394"},
        {"every sign of set 82", "04780101164394!\"%&'()*+,-./:;", "04780101164394"},
        {"... and the rest of it", "04780101164394<=>?_AZaz09!\"%&", "04780101164394"},
        {"a pack whose GTIN is an EAN-8", "00000046209443x-8xfgOACZYQqTo", "00000046209443"},
        {"bad check digit", "04780101164395TF&csaNNW1kK0tL", ""},
        {"28 characters", "04780101164394TF&csaNNW1kK0t", ""},
        {"30 characters", "04780101164394TF&csaNNW1kK0tLx", ""},
        {"a blank", "04780101164394TF csaNNW1kK0tL", ""},
        {"a sign outside set 82", "04780101164394TF#csaNNW1kK0tL", ""},
        {"... ~", "04780101164394TF~csaNNW1kK0tL", ""},
        {"a group separator",
         "04780101164394TF\x1D"
         "csaNNW1kK0tL",
         ""},
        {"a Cyrillic letter", "04780101164394TF&csаNNW1kK0t", ""}, // 29 bytes, 28 characters
        {"a letter in the GTIN", "0478010116439XTF&csaNNW1kK0tL", ""},
        {"a 29-character element string", "0104601234000017215Nv<3e+9qsF", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gtinOfMarkingCode(c.text).value_or(""), c.gtin);
    }
}

// The whole list tried for codes as a scanner without identifiers sends them.
TEST(ScannedCode, FormsOfCodesByTheirShape) {
    using Forms = std::vector<std::string>;
    const std::string gs(1, groupSeparator);
    // Without an identifier, a code may match several readings, and all that fit are tried.
    // 01234565 has a valid check digit as an EAN-8 and also expands as a UPC-E, so it gets the
    // UPC-A forms here, though not under ]E4. 96385074 starts with 9, which UPC-E does not allow.
    // Under ]d2 a tobacco pack's code is read as an element string and gives nothing more.
    const struct {
        const char* what;
        std::string code;
        Forms forms;
    } cases[] = {
        {"GTIN-14 with indicator 0", "04601234000017", {"04601234000017", "4601234000017"}},
        {"... whose zeros allow UPC-A and EAN-8",
         "00000046209443",
         {"00000046209443", "0000046209443", "000046209443", "46209443"}},
        {"GTIN-14 of a case stays itself", "15012345678907", {"15012345678907"}},
        {"GTIN-14, bad check digit", "04601234000018", {"04601234000018"}},
        {"UPC-E", "04252614", {"04252614", "042100005264", "0042100005264"}},
        {"EAN-8 that is also a valid UPC-E",
         "01234565",
         {"01234565", "012345000065", "0012345000065"}},
        {"EAN-8 of number system 9", "96385074", {"96385074"}},
        {"Digital Link",
         "https://id.gs1.org/01/04601234000017/21/ABC",
         {"https://id.gs1.org/01/04601234000017/21/ABC", "4601234000017"}},
        {"compressed Digital Link",
         "https://id.gs1.org/AQnYUc1gmBUIEvY1VA",
         {"https://id.gs1.org/AQnYUc1gmBUIEvY1VA"}},
        {"tobacco pack",
         "04780101164394TF&csaNNW1kK0tL",
         {"04780101164394TF&csaNNW1kK0tL", "4780101164394"}},
        {"tobacco pack with an EAN-8",
         "00000046209443x-8xfgOACZYQqTo",
         {"00000046209443x-8xfgOACZYQqTo", "0000046209443", "000046209443", "46209443"}},
        {"tobacco pack as plain DataMatrix text",
         "]d104780101164394TF&csaNNW1kK0tL",
         {"]d104780101164394TF&csaNNW1kK0tL", "4780101164394"}},
        {"... but under ]d2 it is no element string",
         "]d204780101164394TF&csaNNW1kK0tL",
         {"]d204780101164394TF&csaNNW1kK0tL"}},
        {"marking code with AIs",
         "0104601234000017215Nv<3e+9qsFe2" + gs + "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=",
         {"0104601234000017215Nv<3e+9qsFe2" + gs + "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=",
          "4601234000017"}},
        {"an item code", "ЯБЛОКО-1", {"ЯБЛОКО-1"}},
        {"blanks trimmed", " \t04601234000017\r\n", {"04601234000017", "4601234000017"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readScannedCode(c.code, "").forms, c.forms);
    }
}

// The barcode line of a not-found page: the GTIN, or the code without its
// identifier and crypto tail; nothing drawn as a box; one line.
// Each form is compared as the scanned code is, trimmed: the data after an
// identifier may start with blanks, and the statement never sends them.
TEST(ScannedCode, EveryFormIsComparedTrimmed) {
    // Trimming happens twice. The ends of the whole scan go first, then the blanks that appear at
    // the front once ]C0 is taken off; the blank inside "ab c" stays. With gs1Codes off the
    // identifier is not taken off at all, so one form is compared and the identifier is shown. A
    // leading control character is trimmed like a blank.
    const struct {
        const char* code;
        bool gs1Codes;
        std::vector<std::string> compared;
        const char* shown;
    } cases[] = {
        {" \t]C0  ab c\r\n", true, {"]C0  ab c", "ab c"}, "ab c"},
        {" \t]C0  ab c\r\n", false, {"]C0  ab c"}, "]C0  ab c"},
        {"\x01"
         "4601234000017 ",
         false,
         {"4601234000017"},
         "4601234000017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LookupSettings settings;
        settings.gs1Codes = c.gs1Codes;
        // readScan is the entry that takes the settings: it gives the lookups as LookupCode
        // objects, whose text() is what the statement would compare.
        const ScannedCode scanned = readScan(c.code, settings);
        std::vector<std::string> compared;
        for (const LookupCode& code : scanned.lookups)
            compared.push_back(code.text());
        EXPECT_EQ(compared, c.compared);
        EXPECT_EQ(scanned.shown, c.shown);
    }
}

TEST(ScannedCode, ShownOnANotFoundPage) {
    const std::string gs(1, groupSeparator);
    // The part of a marking code after its serial is kept apart because several rows append it,
    // and none of it may appear in the shown text.
    const std::string tail = "91EE07" + gs + "92Xmkq0hYQ1w6dD3aS4Y2i=";
    // Long texts are cut to 27 characters and an ellipsis, counted in characters and not bytes:
    // the Cyrillic row has 60 bytes but 59 characters, and keeps its first letter and 26 more. A
    // misread GTIN is still shown, with the reason beside it. In 01172873555557TF..., reading 01
    // as an identifier would leave 172873555557TF as the GTIN, which is no number, so the code is
    // taken as a tobacco pack's.
    const struct {
        const char* what;
        std::string code;
        std::string separator;
        std::string shown;
        const char* reason; // a part of it; empty: none
    } cases[] = {
        {"marking code", "]d20104601234000017215Nv<3e+9qsFe2" + gs + tail, "", "04601234000017",
         ""},
        {"... its separators sent as ~", "0104601234000017215Nv<3e+9qsFe2~91EE07~92Xmkq", "~",
         "04601234000017", ""},
        {"... its GTIN misread", "]d20104601234000018215Nv<3e+9qsFe2" + gs + tail, "",
         "04601234000018", "fails its check digit"},
        {"... and its separators dropped", "0104601234000018215Nv<3e+9qsFe291EE0792Xmkq", "",
         "04601234000018", "fails its check digit"},
        {"tobacco pack", "04780101164394TF&csaNNW1kK0tL", "", "04780101164394", ""},
        {"... its GTIN misread", "04780101164395TF&csaNNW1kK0tL", "", "04780101164395",
         "fails its check digit"},
        {"... one whose GTIN starts with 01", "]d101172873555557TF&csaNNW1kK0tL", "",
         "01172873555557", "fails its check digit"},
        {"Digital Link", "]Q1https://id.gs1.org/01/9521234543213/21/12345", "", "09521234543213",
         ""},
        {"compressed Digital Link", "https://id.gs1.org/AQnYUc1gmBUIEvY1VA", "",
         "https://id.gs1.org/AQnYUc1g…", "compressed"},
        {"a long web address: one line",
         "https://brand.example.com/campaigns/summer-2027/a-very-long-page", "",
         "https://brand.example.com/c…", "no GTIN"},
        {"EAN-13", "]E04601234000017", "", "4601234000017", ""},
        {"UPC-A", "]E00036000291452", "", "0036000291452", ""},
        {"UPC-E", "04252614", "", "04252614", ""},
        {"a long ITF: one line", "]I1" + std::string(59, '0') + "0", "", std::string(27, '0') + "…",
         ""},
        {"element string without a GTIN", "]C110AB-123" + gs + "21XYZ", "", "10AB-123",
         "without a valid GTIN"},
        {"a control character",
         "AB\tC\x01"
         "D\x7F",
         "", "ABCD", ""},
        {"a C1 control and bidirectional overrides",
         "A\xC2\x85"
         "B\xE2\x80\xAE"
         "C\xE2\x80\x8B",
         "", "ABC", ""},
        {"text", " 12'3\"4 ", "", "12'3\"4", ""},
        {"Cyrillic, cut by characters", std::string(60, 'x').replace(0, 2, "Я"), "",
         "Я" + std::string(26, 'x') + "…", ""},
        {"an identifier alone", "]E0", "", "", "no EAN-13"},
        {"an empty code", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScannedCode scanned = readScannedCode(c.code, c.separator);
        EXPECT_EQ(scanned.shown, c.shown);
        // An empty part would be found in any text, so rows that expect no reason need an exact
        // comparison; the others look for their part in the message.
        if (*c.reason == '\0')
            EXPECT_EQ(scanned.reason, "");
        else
            EXPECT_NE(scanned.reason.find(c.reason), std::string::npos) << scanned.reason;
    }
}

// The copy's columns are the server's types, written back as DDL.
TEST(LocalCopy, ColumnDefinitions) {
    const struct {
        // The values go by position: name, type, subtype, length in bytes, scale, precision,
        // length in characters, character set, collation and NOT NULL. A scale of -2 with
        // precision 4 gives (4,2), and subtype 1 or 2 picks NUMERIC or DECIMAL. CHAR(20) comes
        // from the character count and not from its 80 bytes; where that count is missing, the
        // byte length is used. A collation named like its character set is left out.
        ColumnType column;
        const char* definition;
    } cases[] = {
        {{"ITM_ID", 8, 0, 4, 0, 0, {}, "", "", true}, "ITM_ID INTEGER NOT NULL"},
        {{"ID", 16, 0, 8, 0, 0, {}, "", "", false}, "ID BIGINT"},
        {{"ITM_DELETED", 7, 0, 2, 0, 0, {}, "", "", false}, "ITM_DELETED SMALLINT"},
        {{"ITM_VAT", 7, 1, 2, -2, 4, {}, "", "", false}, "ITM_VAT NUMERIC(4,2)"},
        {{"ITM_VAT", 8, 2, 4, -2, 5, {}, "", "", false}, "ITM_VAT DECIMAL(5,2)"},
        {{"PRC_VALUE", 16, 1, 8, -4, 15, {}, "", "", false}, "PRC_VALUE NUMERIC(15,4)"},
        {{"PRC_VALUE", 27, 0, 8, 0, 0, {}, "", "", false}, "PRC_VALUE DOUBLE PRECISION"},
        {{"V", 10, 0, 4, 0, 0, {}, "", "", false}, "V FLOAT"},
        {{"BRCD_VALUE", 14, 0, 80, 0, 0, 20, "UTF8", "UTF8", false},
         "BRCD_VALUE CHAR(20) CHARACTER SET UTF8"},
        {{"BRCD_VALUE", 37, 0, 64, 0, 0, 64, "WIN1251", "PXW_CYRL", false},
         "BRCD_VALUE VARCHAR(64) CHARACTER SET WIN1251 COLLATE PXW_CYRL"},
        {{"ITM_NAME", 37, 0, 1000, 0, 0, 250, "UTF8", "UNICODE_CI", false},
         "ITM_NAME VARCHAR(250) CHARACTER SET UTF8 COLLATE UNICODE_CI"},
        {{"ITM_NAME", 37, 0, 250, 0, 0, {}, "NONE", "NONE", false},
         "ITM_NAME VARCHAR(250) CHARACTER SET NONE"},
        {{"D", 35, 0, 8, 0, 0, {}, "", "", false}, "D TIMESTAMP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnDefinition(c.column), c.definition);
    // A type without a definition here must stop the work with an error, so that no copy is made
    // with a column missing or changed.
    EXPECT_THROW(columnDefinition({"ITM_NAME", 261, 1, 8, 0, 0, {}, "UTF8", "", false}),
                 DatabaseError);
}

// Checked before the database engine sees a file: damage in the header can
// make it hang.
TEST(LocalCopy, HeaderCheck) {
    // A minimal header that passes is built first, and each case below spoils one thing in it, so
    // a failure points to a single check.
    std::string header(64, '\0');
    header[0] = 1;
    // The page size is stored low byte first: 0x00 + 0x20*256 = 8192.
    header[16] = 0x00, header[17] = 0x20; // 8192
    header[18] = 0x0C, header[19] = static_cast<char>(0x80);
    // The file size is passed separately from the header bytes, so ten pages, 81920 bytes, can be
    // claimed without building such a file.
    const std::uintmax_t pages = 10 * 8192;
    EXPECT_EQ(localCopyHeaderProblem(header, pages), std::nullopt);

    // The lambda changes a copy, so the good header stays as it is for the next row.
    auto with = [&](std::size_t at, char byte) {
        std::string changed = header;
        changed[at] = byte;
        return changed;
    };
    // Byte 17 alone sets the page size in these rows: 0x10*256 = 4096 and 0x40*256 = 16384. The
    // size 81920 - 100 = 81820 is not divisible by 8192. A file of exactly one page is refused
    // with the same text, so a header page with nothing behind it does not count as a database.
    const struct {
        std::string bytes;
        std::uintmax_t size;
        const char* problem;
    } cases[] = {
        {"", 0, "is too short to be a database (0 bytes)"},
        {header.substr(0, 10), 10, "is too short to be a database (10 bytes)"},
        {with(0, 5), pages, "does not start with a database header page"},
        {with(17, 0x10), pages, "has a page size of 4096 bytes in its header, not 8192"},
        {with(17, 0x40), pages, "has a page size of 16384 bytes in its header, not 8192"},
        {with(18, 0x0B), pages, "is not a database of the on-disk structure version 12"},
        {header, pages - 100, "is not a whole number of pages (81820 bytes)"},
        {header, 8192, "is not a whole number of pages (8192 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localCopyHeaderProblem(c.bytes, c.size).value_or("none"), c.problem);
}

TEST(LocalCopy, AgeRule) {
    using namespace std::chrono;
    // The clock is read once, so that a row on the edge, such as exactly 24 hours, cannot tip over
    // while the test runs.
    const system_clock::time_point now = system_clock::now();
    const struct {
        // The age is subtracted from now, so a negative one puts the copy's stamp in the future.
        // Four minutes ahead is accepted, two hours ahead is not.
        system_clock::duration age;
        // The limit itself is already too old: 23:59 passes under 24 and 24:00 does not. With 0 or
        // a negative limit even a copy one minute old is not fresh. The last row compares 8760
        // hours with a limit of 9600.
        std::int32_t limitHours;
        bool fresh;
    } cases[] = {
        {minutes(1), 24, true},
        {hours(23) + minutes(59), 24, true},
        {hours(24), 24, false},
        {hours(30), 24, false},
        {minutes(1), 0, false},
        {minutes(1), -5, false},
        {-minutes(4), 24, true}, // a clock a little behind the snapshot's
        {-hours(2), 24, false},  // a copy stamped in the future
        {hours(24 * 365), 24 * 400, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(localCopyFresh(now - c.age, now, c.limitHours), c.fresh)
            << duration_cast<minutes>(c.age).count() << " min, limit " << c.limitHours;
}

// Only a name this program gives is ever taken for a new copy and removed.
TEST(LocalCopy, NewCopyNames) {
    const std::filesystem::path copy = std::filesystem::path("folder") / "copy.fdb";
    // The new copy lies in the same folder as the copy, and its name is the copy's whole name,
    // extension included, with ".new-" and the process number behind it.
    EXPECT_EQ(newCopyPath(copy, 4242), std::filesystem::path("folder") / "copy.fdb.new-4242");
    // newCopyProcess has to undo newCopyPath exactly, so it accepts just the spelling that
    // function writes. Zero, a leading zero, a sign, or anything after the digits is refused, and
    // so is a number too large for 64 bits. The copy's name must match from its first character,
    // which rules out xcopy.fdb.
    const struct {
        const char* name;
        std::optional<std::uint64_t> process;
    } cases[] = {
        {"copy.fdb.new-4242", 4242},
        {"copy.fdb.new-1", 1},
        {"copy.fdb.new-4294967295", 4294967295u},
        {"copy.fdb.new-", std::nullopt},
        {"copy.fdb.new-0", std::nullopt},
        {"copy.fdb.new-042", std::nullopt},
        {"copy.fdb.new--42", std::nullopt},
        {"copy.fdb.new-+42", std::nullopt},
        {"copy.fdb.new-42a", std::nullopt},
        {"copy.fdb.new-42.tmp", std::nullopt},
        {"copy.fdb.new-99999999999999999999999", std::nullopt},
        {"copy.fdb", std::nullopt},
        {"copy.fdb.old-42", std::nullopt},
        {"other.fdb.new-42", std::nullopt},
        {"xcopy.fdb.new-42", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(newCopyProcess(copy, std::filesystem::path("folder") / c.name), c.process)
            << c.name;
}

// A new copy this process holds stays; one whose process is gone is removed,
// and so is nothing else beside the copy.
TEST(LocalCopy, LeftNewCopiesAreRemovedUnlessHeld) {
    namespace fs = std::filesystem;
    // The random number keeps two runs on one machine from working in the same folder.
    const fs::path folder =
        fs::temp_directory_path() / ("new-copy-test-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    const fs::path copy = folder / "copy.fdb";
    // No process has an odd id on Windows, nor one this large on Linux.
    const fs::path gone = newCopyPath(copy, 4000000001u);
    // Each of these names is close to a new copy's but not one: the copy itself, no number, a
    // number with a letter, another copy's file, and a further extension. All five must still
    // exist after the cleanup.
    const char* const others[] = {"copy.fdb", "copy.fdb.new-", "copy.fdb.new-12a",
                                  "other.fdb.new-4000000001", "copy.fdb.new-4000000001.tmp"};
    // The stream is a temporary that closes at the end of its statement, so the four bytes are in
    // the file before anything looks at its size.
    for (const fs::path& file : {gone, folder / others[0], folder / others[1], folder / others[2],
                                 folder / others[3], folder / others[4]})
        std::ofstream(file) << "left";
    // The path is kept outside the block because held is gone after it, and the last check needs
    // to know where its file was.
    fs::path heldPath;
    {
        // The constructor creates the file, empty, under this process's number, and the object
        // holds it until the end of the block.
        const NewCopyFile held(copy);
        heldPath = held.path();
        EXPECT_TRUE(fs::exists(held.path()));
        EXPECT_EQ(fs::file_size(held.path()), 0u);
        // A second object in the same process would get the same name, so it must fail and leave
        // the first one's file alone. The braces matter: with parentheses the statement would
        // declare a variable named copy.
        EXPECT_THROW(NewCopyFile{copy}, DatabaseError); // its own name is taken

        const std::vector<LeftNewCopy> found = removeAbandonedNewCopies(copy);
        // The result lists the new copies that were found, kept ones included, so two are
        // expected: the held file and the one whose process is gone. The five other names do not
        // appear in it.
        ASSERT_EQ(found.size(), 2u);
        for (const LeftNewCopy& left : found) {
            SCOPED_TRACE(left.path.string());
            // A folder is listed in no fixed order, so each entry is recognised by its path and
            // not by its position.
            if (left.path == held.path()) {
                EXPECT_EQ(left.outcome, LeftNewCopy::Outcome::Held);
            } else {
                EXPECT_EQ(left.path, gone);
                EXPECT_EQ(left.outcome, LeftNewCopy::Outcome::Removed);
                // The size reported is the one before removal: the four bytes of "left".
                EXPECT_EQ(left.bytes, 4u);
            }
        }
        EXPECT_TRUE(fs::exists(held.path()));
        EXPECT_FALSE(fs::exists(gone));
        for (const char* other : others)
            EXPECT_TRUE(fs::exists(folder / other)) << other;
    }
    EXPECT_FALSE(fs::exists(heldPath)); // removed as it was let go
    // This runs after the block, when the held file has been let go, since Windows may refuse to
    // delete a file that is still open.
    fs::remove_all(folder);
}
