#include "BarcodeLookup.h"

#include "Gs1Code.h"
#include "settings/Text.h"

#include <algorithm>
#include <iberror.h>

namespace catalogue {

std::string codeLiteral(std::string_view code) {
    std::string literal = "'";
    for (char c : settings::trim(code)) {
        literal.push_back(c);
        if (c == '\'')
            literal.push_back('\'');
    }
    literal.push_back('\'');
    return literal;
}

std::vector<std::string> lookupStatementLines(std::int32_t priceType, std::string_view code) {
    return {
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "CTLG_ITM_ITEMS_REF ",
        " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = " +
            std::to_string(priceType),
        " join ctlg_itm_barcodes_ref on brcd_item = itm_id ",
        " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = " + codeLiteral(code) + ";",
    };
}

std::vector<std::string> barcodeFirstStatementLines(std::int32_t priceType, std::string_view code) {
    return {
        " select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value from "
        "ctlg_itm_barcodes_ref ",
        " join CTLG_ITM_ITEMS_REF on itm_id = brcd_item ",
        " LEFT join  CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = " +
            std::to_string(priceType),
        " WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = " + codeLiteral(code) + ";",
    };
}

std::vector<std::string> statementLines(const LookupSettings& settings, std::string_view code) {
    return settings.barcodeFirst ? barcodeFirstStatementLines(settings.priceType, code)
                                 : lookupStatementLines(settings.priceType, code);
}

std::string priceText(double price, std::string_view currencyName,
                      const NumberSeparators& separators) {
    return formatPrice(price, separators) + " " + settings::trim(currencyName);
}

std::string barcodeText(std::string_view barcode) {
    return "ШТРИХ-КОД: " + std::string(barcode);
}

std::string vatNote(double itemVat) {
    return itemVat == -1 ? "Без НДС" : "С учетом НДС ";
}

std::string overlongCodeReason(std::string_view code) {
    const std::size_t characters = settings::decodeUtf8(settings::trim(code)).size();
    if (characters <= maxCodeCharacters)
        return {};
    return "code of " + std::to_string(characters) + " characters, longer than the " +
           std::to_string(maxCodeCharacters) + " a Firebird string holds";
}

bool refusedForCodeLength(const DatabaseError& error) {
    // The statement's only literal of varying length is the code.
    constexpr ISC_STATUS lengthRefusals[] = {isc_keytoobig, isc_dsql_string_char_length,
                                             isc_dsql_string_byte_length};
    return std::ranges::any_of(error.codes(), [&](ISC_STATUS code) {
        return std::ranges::find(lengthRefusals, code) != std::end(lengthRefusals);
    });
}

std::optional<DisplayTexts> lookupBarcode(Query& query, Connection& connection,
                                          const LookupSettings& settings, std::string_view code,
                                          std::string* notFoundReason) {
    query.close();
    query.setConnection(&connection);
    query.sql().clear();
    if (std::string tooLong = overlongCodeReason(code); !tooLong.empty()) {
        if (notFoundReason != nullptr)
            *notFoundReason = std::move(tooLong);
        return std::nullopt;
    }
    for (std::string& line : statementLines(settings, code))
        query.sql().push_back(std::move(line));
    std::string reason;
    if (const std::size_t bytes = query.sqlText().size(); bytes > maxStatementBytes) {
        // Only the code makes the statement this long (four-byte characters).
        reason = "the statement with the code is " + std::to_string(bytes) + " bytes, over the " +
                 std::to_string(maxStatementBytes) + " the client sends";
    } else {
        try {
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

LookupOutcome lookupCode(Query& query, Connection& connection, const LookupSettings& settings,
                         std::string_view code) {
    LookupOutcome outcome;
    outcome.texts = lookupBarcode(query, connection, settings, code, &outcome.notFoundReason);
    outcome.forms.push_back({settings::trim(code), query.recordCount()});
    if (outcome.texts || !settings.gs1Codes)
        return outcome;
    for (std::string& form : otherCodeForms(code, settings.gs1Separator)) {
        outcome.texts = lookupBarcode(query, connection, settings, form);
        outcome.forms.push_back({std::move(form), query.recordCount()});
        if (outcome.texts)
            break;
    }
    return outcome;
}

std::string lookupPlan(Connection& connection, const LookupSettings& settings,
                       std::string_view code) {
    Query query;
    query.sql() = statementLines(settings, code);
    return connection.plan(query.sqlText());
}

} // namespace catalogue
