#pragma once
// What the benchmarks share: timing samples, the catalogues built once per
// size and kept, and the floors: bare client-library calls, nothing of ours.
#include "catalogue/Connection.h"
#include "catalogue/ConnectionSetup.h"
#include "settings/MemIniFile.h"

#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using catalogue::Connection;

double timeMs(const std::function<void()>& work);

struct Samples {
    std::vector<double> values;
    void add(double ms) { values.push_back(ms); }
    double quantile(double q) const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[at];
    }
    double median() const { return quantile(0.5); }
    double p95() const { return quantile(0.95); }
    std::string text() const {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.2f / %.2f", median(), p95());
        return buffer;
    }
};

// Barcodes spread over the catalogue, so that a large one is not read from
// the same few pages every time.
std::string codeFor(int items, int round);

// --- the catalogues, built once per size and kept ------------------------

// Opens the kept catalogue of this size, or builds it when it is missing or
// was left half-built.
void prepareCatalogue(const std::string& ini, int items);

// The kept catalogue of this size; connection_timeout 0 here, so that the
// per-scan table shows the client's own work (the whole-lookup comparison sets it).
std::string catalogueIni(bool onServer, const fs::path& keep, int items);

// A shop's server has its catalogue open for the tills all day; without
// another attachment every detach would close the database and the next
// attach open it again.
class Till {
public:
    explicit Till(const std::string& ini) {
        configureConnection(connection_, settings::MemIniFile::fromBytes(ini));
        connection_.open();
    }

private:
    Connection connection_;
};

// --- the floor: plain client-library calls, nothing of ours ----------------

struct BareTarget {
    std::string database;
    std::string user;
    std::string password;
    int connectTimeout; // seconds; 0 for none
};

void fail(const ISC_STATUS* status);
std::string bareDpb(const BareTarget& target);
isc_db_handle bareAttach(const BareTarget& target);

inline constexpr char readCommitted[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};

// Output buffers for a described statement.
struct BareRow {
    alignas(XSQLDA) char area[XSQLDA_LENGTH(8)] = {};
    std::vector<std::vector<char>> buffers;
    std::vector<short> nulls;
    XSQLDA* out() { return reinterpret_cast<XSQLDA*>(area); }
    BareRow() {
        out()->version = SQLDA_VERSION1;
        out()->sqln = 8;
    }
    void bind() {
        buffers.resize(static_cast<std::size_t>(out()->sqld));
        nulls.resize(static_cast<std::size_t>(out()->sqld));
        for (short i = 0; i < out()->sqld; ++i) {
            buffers[static_cast<std::size_t>(i)].resize(
                static_cast<std::size_t>(out()->sqlvar[i].sqllen) + 2);
            out()->sqlvar[i].sqldata = buffers[static_cast<std::size_t>(i)].data();
            out()->sqlvar[i].sqlind = &nulls[static_cast<std::size_t>(i)];
        }
    }
    // A numeric column of the fetched row, scaled; 0 for NULL.
    double number(int column) {
        const XSQLVAR& var = out()->sqlvar[column];
        if ((var.sqltype & 1) != 0 && *var.sqlind < 0)
            return 0;
        double value = 0;
        switch (var.sqltype & ~1) {
        case SQL_INT64:
            value = static_cast<double>(*reinterpret_cast<ISC_INT64*>(var.sqldata));
            break;
        case SQL_LONG:
            value = *reinterpret_cast<ISC_LONG*>(var.sqldata);
            break;
        case SQL_SHORT:
            value = *reinterpret_cast<short*>(var.sqldata);
            break;
        case SQL_DOUBLE:
            return *reinterpret_cast<double*>(var.sqldata);
        case SQL_FLOAT:
            return *reinterpret_cast<float*>(var.sqldata);
        default:
            return 0;
        }
        for (int i = 0; i < -var.sqlscale; ++i)
            value /= 10;
        return value;
    }
    // A character column of the fetched row; empty for NULL.
    std::string text(int column) {
        const XSQLVAR& var = out()->sqlvar[column];
        if ((var.sqltype & 1) != 0 && *var.sqlind < 0)
            return {};
        switch (var.sqltype & ~1) {
        case SQL_VARYING: {
            unsigned short length = 0;
            std::memcpy(&length, var.sqldata, 2);
            return {var.sqldata + 2, length};
        }
        case SQL_TEXT:
            return {var.sqldata, static_cast<std::size_t>(var.sqllen)};
        default:
            return {};
        }
    }
};

// Fetches every row into the described buffers; the count.
std::size_t fetchRows(ISC_STATUS* status, isc_stmt_handle& stmt, XSQLDA* out);

// One statement with its text as sent, in a read-only transaction of its own.
std::size_t bareStatement(isc_db_handle& db, const std::string& sql);

// The kept-open floors: one bare attachment for every scan, the statement
// sent as text each time, or prepared once with the code as its parameter.
class BareKept {
public:
    BareKept(const BareTarget& target, const std::string& parameterSql) : db_(bareAttach(target)) {
        ISC_STATUS_ARRAY status{};
        isc_tr_handle tr = 0;
        if (isc_start_transaction(status, &tr, 1, &db_, sizeof readCommitted, readCommitted) ||
            isc_dsql_allocate_statement(status, &db_, &stmt_) ||
            isc_dsql_prepare(status, &tr, &stmt_, 0, parameterSql.c_str(), SQL_DIALECT_V6,
                             row_.out()) ||
            isc_commit_transaction(status, &tr))
            fail(status);
        row_.bind();
        auto* in = reinterpret_cast<XSQLDA*>(inArea_);
        in->version = SQLDA_VERSION1;
        in->sqln = 1;
        if (isc_dsql_describe_bind(status, &stmt_, SQL_DIALECT_V6, in))
            fail(status);
        parameter_.resize(static_cast<std::size_t>(in->sqlvar[0].sqllen) + 2);
        in->sqlvar[0].sqltype = SQL_VARYING | 1;
        in->sqlvar[0].sqldata = parameter_.data();
        in->sqlvar[0].sqlind = &null_;
    }
    BareKept(const BareKept&) = delete;
    BareKept& operator=(const BareKept&) = delete;
    ~BareKept() {
        ISC_STATUS_ARRAY status{};
        isc_dsql_free_statement(status, &stmt_, DSQL_drop);
        isc_detach_database(status, &db_);
    }

    std::size_t literal(const std::string& sql) { return bareStatement(db_, sql); }
    // A numeric column of the row the last prepared() fetched.
    double value(int column) { return row_.number(column); }
    std::string text(int column) { return row_.text(column); }

    std::size_t prepared(const std::string& code) {
        ISC_STATUS_ARRAY status{};
        auto* in = reinterpret_cast<XSQLDA*>(inArea_);
        const auto length = static_cast<unsigned short>(code.size());
        std::memcpy(parameter_.data(), &length, 2);
        std::memcpy(parameter_.data() + 2, code.data(), code.size());
        in->sqlvar[0].sqllen = static_cast<short>(code.size());
        isc_tr_handle tr = 0;
        if (isc_start_transaction(status, &tr, 1, &db_, sizeof readCommitted, readCommitted) ||
            isc_dsql_execute(status, &tr, &stmt_, SQL_DIALECT_V6, in))
            fail(status);
        const std::size_t rows = fetchRows(status, stmt_, row_.out());
        if (isc_dsql_free_statement(status, &stmt_, DSQL_close) ||
            isc_commit_transaction(status, &tr))
            fail(status);
        return rows;
    }

private:
    isc_db_handle db_ = 0;
    isc_stmt_handle stmt_ = 0;
    BareRow row_;
    alignas(XSQLDA) char inArea_[XSQLDA_LENGTH(1)] = {};
    std::vector<char> parameter_;
    short null_ = 0;
};

std::string statementText(const std::vector<std::string>& lines);
BareTarget bareTarget(const std::string& ini);

} // namespace bench
