#include "BenchmarkSupport.h"

#include "DemoCatalogue.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/Query.h"
#include "catalogue/client/DatabaseError.h"
#include "support/TestCatalogue.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace bench {

using namespace catalogue;

double timeMs(const std::function<void()>& work) {
    const auto started = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

std::string codeFor(int items, int round) {
    const long long item = 1 + (static_cast<long long>(round + 1) * 7919 + items / 2) % items;
    const std::string digits = std::to_string(item);
    return std::string(13 - digits.size(), '0') + digits;
}

namespace {

void fill(Connection& connection, int items) {
    // Indexes are built once at the end rather than row by row.
    for (const char* index : {"idx_prices_item", "idx_barcodes_value", "idx_barcodes_item"})
        connection.execute(std::string("alter index ") + index + " inactive");
    for (int from = 1; from <= items; from += 50000) {
        const int to = std::min(items, from + 49999);
        connection.run(
            "execute block as declare i integer = " + std::to_string(from) +
                "; begin while (i <= " + std::to_string(to) +
                ") do begin "
                "insert into CTLG_ITM_ITEMS_REF values (:i, 'A' || :i, 'Товар ' || :i, 12, 0); "
                "insert into ctlg_itm_barcodes_ref values (:i, :i, lpad(:i, 13, '0'), 0); "
                "insert into CTLG_ITM_PRICES_REF values (:i * 2, :i, 1, 1000 + mod(:i, 9000)); "
                "insert into CTLG_ITM_PRICES_REF values (:i * 2 + 1, :i, 2, 900 + mod(:i, 9000)); "
                "i = i + 1; end end",
            std::chrono::hours(1), TransactionHandle::Mode::ReadWrite);
        std::fprintf(stderr, "  %d of %d items\n", to, items);
    }
    for (const char* index : {"idx_prices_item", "idx_barcodes_value", "idx_barcodes_item"})
        connection.execute(std::string("alter index ") + index + " active");
}

} // namespace

void prepareCatalogue(const std::string& ini, int items) {
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini));
    try {
        connection.open();
        const ResultSet done =
            connection.run("select items from bench_complete", std::chrono::seconds(60));
        if (!done.rows.empty() && std::get<double>(done.rows[0][0]) == items)
            return;
    } catch (const DatabaseError&) {
        // missing or half-built: built afresh below
    }
    std::fprintf(stderr, "building %s with %d items\n", connection.databaseName().c_str(), items);
    if (connection.connected())
        connection.dropDatabase();
    connection.createDatabase();
    demo::createCatalogueTables(connection);
    fill(connection, items);
    connection.execute("create table bench_complete (items integer)");
    connection.execute("insert into bench_complete values (" + std::to_string(items) + ")");
}

std::string catalogueIni(bool onServer, const fs::path& keep, int items) {
    using namespace testing_support;
    const std::string name = "kiosk_bench_" + std::to_string(items) + ".fdb";
    const std::string ini = onServer ? serverIni(serverAccess().dataDir + "/" + name)
                                     : embeddedIni((keep / name).string());
    return replaceLine(ini, "connection_timeout", "0");
}

void fail(const ISC_STATUS* status) {
    char message[512];
    const ISC_STATUS* vector = status;
    std::string text;
    while (fb_interpret(message, sizeof message, &vector) > 0)
        text += std::string(text.empty() ? "" : "\n-") + message;
    throw std::runtime_error(text);
}

std::string bareDpb(const BareTarget& target) {
    std::string dpb(1, isc_dpb_version1);
    auto text = [&](char item, const std::string& value) {
        dpb.push_back(item);
        dpb.push_back(static_cast<char>(value.size()));
        dpb += value;
    };
    text(isc_dpb_user_name, target.user);
    text(isc_dpb_password, target.password);
    text(isc_dpb_lc_ctype, "UTF8");
    if (target.connectTimeout > 0) {
        dpb.push_back(isc_dpb_connect_timeout);
        dpb.push_back(4);
        for (int i = 0; i < 4; ++i)
            dpb.push_back(static_cast<char>((target.connectTimeout >> (8 * i)) & 0xFF));
    }
    return dpb;
}

isc_db_handle bareAttach(const BareTarget& target) {
    ISC_STATUS_ARRAY status{};
    const std::string dpb = bareDpb(target);
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, target.database.c_str(), &db, static_cast<short>(dpb.size()),
                            dpb.data()))
        fail(status);
    return db;
}

std::size_t fetchRows(ISC_STATUS* status, isc_stmt_handle& stmt, XSQLDA* out) {
    std::size_t rows = 0;
    while (isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out) == 0)
        ++rows;
    if (status[1] != 0 && status[1] != 100)
        fail(status);
    return rows;
}

std::size_t bareStatement(isc_db_handle& db, const std::string& sql) {
    ISC_STATUS_ARRAY status{};
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &db, sizeof readCommitted, readCommitted))
        fail(status);
    isc_stmt_handle stmt = 0;
    if (isc_dsql_allocate_statement(status, &db, &stmt))
        fail(status);
    BareRow row;
    if (isc_dsql_prepare(status, &tr, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, row.out()))
        fail(status);
    row.bind();
    if (isc_dsql_execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr))
        fail(status);
    const std::size_t rows = fetchRows(status, stmt, row.out());
    if (isc_dsql_free_statement(status, &stmt, DSQL_drop))
        fail(status);
    if (isc_commit_transaction(status, &tr))
        fail(status);
    return rows;
}

std::string statementText(const std::vector<std::string>& lines) {
    Query query;
    query.sql() = lines;
    std::string text = query.sqlText();
    return text.substr(0, text.rfind(';')); // the client takes no ";"
}

BareTarget bareTarget(const std::string& ini) {
    Connection connection;
    configureConnection(connection, settings::MemIniFile::fromBytes(ini));
    const auto timeout = connection.params().value("LoginTimeOut");
    return {connection.databaseName(), connection.params().value("User_Name"),
            connection.params().value("Password"),
            std::atoi(timeout.c_str()) > 0 ? std::atoi(timeout.c_str()) : 0};
}

} // namespace bench
