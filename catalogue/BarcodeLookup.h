#pragma once
// The lookup statement the kiosk runs, the row rule and the display texts.
#include "Connection.h"
#include "PriceFormat.h"
#include "Query.h"
#include "ScannedCode.h"
#include "catalogue/client/DatabaseError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

struct DisplayTexts {
    std::string price;   // Label_price
    std::string name;    // label_name
    std::string barcode; // label_barcode
    std::string vat;     // Label_vat
};

// Text as an SQL string literal: every "'" doubled, wrapped in "'", so the
// text can never end the literal early.
std::string stringLiteral(std::string_view text);
// The code as an SQL string literal.
std::string codeLiteral(const LookupCode& code);

// The four statement lines; the statement text is each followed by CR LF.
std::vector<std::string> lookupStatementLines(std::int32_t priceType, const LookupCode& code);
// The same joins starting from the barcodes: (items LEFT JOIN prices) JOIN
// barcodes equals (barcodes JOIN items) LEFT JOIN prices, because the barcode
// join refers to items only. The server can then start from the barcode
// value's index instead of reading every item.
std::vector<std::string> barcodeFirstStatementLines(std::int32_t priceType, const LookupCode& code);

std::string priceText(double price, std::string_view currencyName,
                      const NumberSeparators& separators);
std::string barcodeText(std::string_view barcode);
std::string vatNote(double itemVat);

struct LookupSettings {
    std::int32_t priceType = 1;
    std::string currencyName;
    NumberSeparators separators;
    bool barcodeFirst = false;  // config.ini's barcode_first; off sends the original statement
    bool gs1Codes = false;      // config.ini's gs1_codes; off looks up the code as scanned only
    std::string gs1Separator{}; // config.ini's gs1_separator
    // config.ini's keep_connection: the statement is prepared once on the
    // kept connection, with the code as its parameter instead of a literal.
    bool prepared = false;
};

// The lines of the statement these settings send.
std::vector<std::string> statementLines(const LookupSettings& settings, const LookupCode& code);
// The same statement with "?" where the code's literal stands.
std::vector<std::string> parameterStatementLines(const LookupSettings& settings);

// For barcode_first=auto: the barcode-first statement when the server's plan
// for it starts from an index whose first column is the barcode value, else
// the original one. `plan` is the plan the choice was made on.
struct StatementChoice {
    bool barcodeFirst = false;
    std::string plan;
};
StatementChoice chooseStatement(Connection& connection, std::int32_t priceType);
// True when a plan reads some table whole (NATURAL).
bool readsWholeTable(std::string_view plan);

// A literal in the connection's character set (UTF8, up to 4 bytes a
// character) holds at most this many characters: 65 535 bytes / 4.
inline constexpr std::size_t maxCodeCharacters = 16383;

// Why no stored barcode can equal `code` for its length alone, or empty when
// one could.
std::string overlongCodeReason(const LookupCode& code);
// True when the server refused the statement only for the length of the code
// literal: the barcode index's key limit, the longest literal or statement.
bool refusedForCodeLength(const DatabaseError& error);

// Runs the statement on the open connection through `query` (prepared when
// the settings say so). Exactly one row
// is a found product; no row or several give nothing. A code too long to be
// any barcode is not found: it is not sent when no string could hold it, and
// the server's refusals of its length count as not found; `notFoundReason`,
// when given, then says why. Throws DatabaseError for every other failure.
std::optional<DisplayTexts> lookupBarcode(Query& query, Connection& connection,
                                          const LookupSettings& settings, const LookupCode& code,
                                          std::string* notFoundReason = nullptr);

struct CodeForm {
    std::string code;
    std::size_t rows = 0;
};
struct LookupOutcome {
    std::optional<DisplayTexts> texts;
    std::vector<CodeForm> forms; // each code looked up, the scanned one first, with its rows
    // The scanned code too long to be any barcode; with gs1Codes also a code
    // shaped like a GS1 code that gave no GTIN (ScannedCode.h's reason).
    std::string notFoundReason;
};
// The scan read as these settings say: with gs1Codes every form of it
// (readScannedCode), else the code alone.
ScannedCode readScan(std::string_view scanned, const LookupSettings& settings);

// Looks the scanned code up; with gs1Codes, when it finds no single row,
// each of its other forms (ScannedCode.h) in turn: the same statement with
// another code literal, on the same connection, until one form finds exactly
// one row. The barcode text is then the catalogue's barcode. Throws DatabaseError.
LookupOutcome lookupCode(Query& query, Connection& connection, const LookupSettings& settings,
                         const ScannedCode& scanned);

// The server's plan for the statement these settings send, e.g. "PLAN JOIN
// (...)"; prepared on the open connection, not run. Throws DatabaseError.
std::string lookupPlan(Connection& connection, const LookupSettings& settings,
                       const LookupCode& code);

} // namespace catalogue
