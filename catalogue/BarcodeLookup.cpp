#include "BarcodeLookup.h"

#include "DatabaseName.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <iberror.h>
#include <sstream>

namespace catalogue {

std::string stringLiteral(std::string_view text) {
    std::string literal = "'";
    for (char c : text) {
        literal.push_back(c);
        if (c == '\'')
            literal.push_back('\'');
    }
    literal.push_back('\'');
    return literal;
}

std::string codeLiteral(const LookupCode& code) {
    return stringLiteral(code.text());
}

namespace {

// The statements with `comparand` (the code's literal or "?") for the code.
std::vector<std::string> originalLines(std::int32_t priceType, const std::string& comparand) {
    return {
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "CTLG_ITM_ITEMS_REF ",
        " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = " +
            std::to_string(priceType),
        " join ctlg_itm_barcodes_ref on brcd_item = itm_id ",
        " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = " + comparand + ";",
    };
}

std::vector<std::string> barcodeFirstLines(std::int32_t priceType, const std::string& comparand) {
    return {
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "ctlg_itm_barcodes_ref ",
        " join CTLG_ITM_ITEMS_REF on itm_id = brcd_item ",
        " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = " +
            std::to_string(priceType),
        " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = " + comparand + ";",
    };
}

std::vector<std::string> linesWith(const LookupSettings& settings, const std::string& comparand) {
    return settings.barcodeFirst ? barcodeFirstLines(settings.priceType, comparand)
                                 : originalLines(settings.priceType, comparand);
}

} // namespace

std::vector<std::string> lookupStatementLines(std::int32_t priceType, const LookupCode& code) {
    return originalLines(priceType, codeLiteral(code));
}

std::vector<std::string> barcodeFirstStatementLines(std::int32_t priceType,
                                                    const LookupCode& code) {
    return barcodeFirstLines(priceType, codeLiteral(code));
}

std::vector<std::string> statementLines(const LookupSettings& settings, const LookupCode& code) {
    return linesWith(settings, codeLiteral(code));
}

std::vector<std::string> parameterStatementLines(const LookupSettings& settings) {
    return linesWith(settings, "?");
}

std::string priceText(double price, std::string_view currencyName,
                      const NumberSeparators& separators) {
    return formatPrice(price, separators) + " " + platform::trim(currencyName);
}

std::string barcodeText(std::string_view barcode) {
    return "ШТРИХ-КОД: " + std::string(barcode);
}

std::string vatNote(double itemVat) {
    return itemVat == -1 ? "Без НДС" : "С учетом НДС ";
}

std::string overlongCodeReason(const LookupCode& code) {
    const std::size_t characters = code.characters();
    if (characters <= maxCodeCharacters)
        return {};
    return "code of " + std::to_string(characters) + " characters, longer than the " +
           std::to_string(maxCodeCharacters) + " a Firebird string holds";
}

bool refusedForCodeLength(const DatabaseError& error) {
    // The statement's only literal of varying length is the code; as a
    // parameter, a code longer than the column is refused as a truncation.
    constexpr ISC_STATUS lengthRefusals[] = {isc_keytoobig, isc_dsql_string_char_length,
                                             isc_dsql_string_byte_length, isc_string_truncation};
    return std::ranges::any_of(error.codes(), [&](ISC_STATUS code) {
        return std::ranges::find(lengthRefusals, code) != std::end(lengthRefusals);
    });
}

std::optional<DisplayTexts> lookupBarcode(Query& query, Connection& connection,
                                          const LookupSettings& settings, const LookupCode& code,
                                          std::string* notFoundReason) {
    query.close();
    query.setConnection(&connection);
    query.sql().clear();
    if (std::string tooLong = overlongCodeReason(code); !tooLong.empty()) {
        if (notFoundReason != nullptr)
            *notFoundReason = std::move(tooLong);
        return std::nullopt;
    }
    query.sql() =
        settings.prepared ? parameterStatementLines(settings) : statementLines(settings, code);
    std::string reason;
    if (const std::size_t bytes = query.sqlText().size();
        !settings.prepared && bytes > maxStatementBytes) {
        // Only the code makes the statement this long (four-byte characters).
        reason = "the statement with the code is " + std::to_string(bytes) + " bytes, over the " +
                 std::to_string(maxStatementBytes) + " the client sends";
    } else {
        try {
            if (settings.prepared)
                query.openPrepared(code.text());
            else
                query.open();
        } catch (const DatabaseError& error) {
            if (!refusedForCodeLength(error))
                throw;
            reason = "the server refused the code's length: " + std::string(error.what());
            std::ranges::replace(reason, '\n', ' ');
        }
    }
    if (!reason.empty()) {
        query.close();
        if (notFoundReason != nullptr)
            *notFoundReason = std::move(reason);
        return std::nullopt;
    }
    if (query.recordCount() != 1)
        return std::nullopt;
    DisplayTexts texts;
    texts.price =
        priceText(query.asDouble(0, "PRC_VALUE"), settings.currencyName, settings.separators);
    texts.name = query.asString(0, "itm_name");
    texts.barcode = barcodeText(query.asString(0, "brcd_value"));
    texts.vat = vatNote(query.asDouble(0, "itm_vat"));
    return texts;
}

ScannedCode readScan(std::string_view scanned, const LookupSettings& settings) {
    return settings.gs1Codes ? readScannedCode(scanned, settings.gs1Separator)
                             : plainScannedCode(scanned);
}

LookupOutcome lookupCode(Query& query, Connection& connection, const LookupSettings& settings,
                         const ScannedCode& scanned) {
    LookupOutcome outcome;
    outcome.texts = lookupBarcode(query, connection, settings, scanned.lookups.front(),
                                  &outcome.notFoundReason);
    outcome.forms.push_back({scanned.forms.front(), query.recordCount()});
    if (outcome.texts || !settings.gs1Codes)
        return outcome;
    for (std::size_t i = 1; i < scanned.forms.size(); ++i) {
        outcome.texts = lookupBarcode(query, connection, settings, scanned.lookups[i]);
        outcome.forms.push_back({scanned.forms[i], query.recordCount()});
        if (outcome.texts)
            return outcome;
    }
    if (outcome.notFoundReason.empty())
        outcome.notFoundReason = scanned.reason;
    return outcome;
}

std::string lookupPlan(Connection& connection, const LookupSettings& settings,
                       const LookupCode& code) {
    Query query;
    query.sql() = statementLines(settings, code);
    return connection.plan(query.sqlText());
}

} // namespace catalogue

namespace catalogue {

bool readsWholeTable(std::string_view plan) {
    return plan.find(" NATURAL") != std::string_view::npos;
}

namespace {

// The first table a plan reads and the indexes it reads it by (none when it
// reads it whole), e.g. "PLAN JOIN (JOIN (T INDEX (A, B), ...". Plans that
// do not look like this give an empty table.
std::pair<std::string, std::vector<std::string>> firstTableOf(std::string_view plan) {
    std::istringstream words{std::string(plan)};
    std::string word;
    std::string table;
    while (words >> word) {
        std::erase(word, '(');
        if (word.empty() || word == "PLAN" || word == "JOIN" || word == "HASH" || word == "SORT" ||
            word == "MERGE")
            continue;
        table = word;
        break;
    }
    std::vector<std::string> indexes;
    if (!(words >> word) || word != "INDEX")
        return {table, indexes};
    while (words >> word) {
        const bool last = word.find(')') != std::string::npos;
        std::erase_if(word, [](char c) { return c == '(' || c == ')' || c == ','; });
        if (!word.empty())
            indexes.push_back(word);
        if (last)
            break;
    }
    return {table, indexes};
}

} // namespace

StatementChoice chooseStatement(Connection& connection, std::int32_t priceType) {
    StatementChoice choice;
    LookupSettings barcodeFirst;
    barcodeFirst.priceType = priceType;
    barcodeFirst.barcodeFirst = true;
    choice.plan = lookupPlan(connection, barcodeFirst, LookupCode("4600000000000"));
    const auto [table, indexes] = firstTableOf(choice.plan);
    if (!equalsIgnoringCase(table, "CTLG_ITM_BARCODES_REF"))
        return choice;
    for (const std::string& index : indexes) {
        const ResultSet leading = connection.run(
            "select 1 from rdb$index_segments where rdb$index_name = " + stringLiteral(index) +
                " and rdb$field_position = 0 and rdb$field_name = 'BRCD_VALUE'",
            connection.options().commandTimeout);
        if (!leading.rows.empty()) {
            choice.barcodeFirst = true;
            break;
        }
    }
    return choice;
}

} // namespace catalogue
