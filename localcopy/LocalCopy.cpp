/*
 * Copies three catalogue tables from a server into a Firebird database file of their own, and
 * later reads back and judges such a file. The path of a copy is fixed: column types are read from
 * the server's system tables, turned into table definitions, and only then is the file created,
 * filled under one server snapshot, indexed, labelled with its time and source, switched to
 * read-only and synced. Failures and stop requests both leave as exceptions, while the header
 * checks return the problem as text. The rest answers questions about a finished copy: what it
 * holds, whether its file looks whole, whether it is recent enough, and which settings open it.
 */
#include "LocalCopy.h"

#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "catalogue/client/ClientLibrary.h"
#include "catalogue/client/DatabaseError.h"
#include "catalogue/client/ParameterBlock.h"
#include "catalogue/client/SqlDescriptor.h"
#include "platform/SyncFile.h"
#include "platform/UtcTime.h"
#include "settings/ConnectionSettings.h"
#include "settings/MemIniFile.h"

#include <iberror.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace catalogue {
namespace {

// The tables and the columns the lookup statements read, as the server
// keeps the unquoted names.
struct CopiedColumns {
    const char* table;
    // This order is used for the definition, the select list and the insert list alike, so a row's
    // values line up by position.
    std::vector<const char*> columns;
};
const CopiedColumns copiedTables[] = {
    {"CTLG_ITM_ITEMS_REF", {"ITM_ID", "ITM_CODE", "ITM_NAME", "ITM_VAT", "ITM_DELETED"}},
    {"CTLG_ITM_PRICES_REF", {"PRC_ITEM", "PRC_PRICE_TYPE", "PRC_VALUE"}},
    {"CTLG_ITM_BARCODES_REF", {"BRCD_ITEM", "BRCD_VALUE", "BRCD_DELETED"}},
};
// Each column either statement goes through; built once the rows are in.
const char* const copyIndexes[] = {
    "create index LOCAL_COPY_BARCODE_VALUE on CTLG_ITM_BARCODES_REF (BRCD_VALUE)",
    "create index LOCAL_COPY_BARCODE_ITEM on CTLG_ITM_BARCODES_REF (BRCD_ITEM)",
    "create index LOCAL_COPY_ITEM_ID on CTLG_ITM_ITEMS_REF (ITM_ID)",
    "create index LOCAL_COPY_PRICE_ITEM on CTLG_ITM_PRICES_REF (PRC_ITEM, PRC_PRICE_TYPE)",
};
// Holds one row for each copied table, with the time and source repeated in each. It is filled
// after the load and the indexes, so its rows stand for a copy that got that far.
constexpr const char* infoTable = "LOCAL_COPY_INFO";
// Metadata and the copy's own statements; the rows themselves take as long
// as they take (the timer's unit bounds the whole run).
constexpr std::chrono::milliseconds metadataTimeout{60000};
// Also used for the row counts in readLocalCopyInfo, which, like an index build, take longer the
// larger the table is.
constexpr std::chrono::milliseconds indexTimeout{0};

// The separator goes in front of each name but the first: A and B with "," give "A,B", and an
// empty list gives an empty string.
std::string joined(const std::vector<const char*>& names, const char* separator) {
    std::string out;
    for (const char* name : names)
        out += (out.empty() ? "" : separator) + std::string(name);
    return out;
}

// Anything that is not text, a null included, reads as empty. columnTypes relies on this for
// columns without a character set or collation.
std::string textOf(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}
// Anything that is not a number reads as 0, so a null precision becomes "none recorded" and a null
// null_flag becomes "may be null".
int numberOf(const FieldValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return static_cast<int>(*number);
    return 0;
}

// Returns the types in the order of table.columns, whatever order the server gives its rows in.
// The joins to character sets and collations are left joins because numeric and date columns have
// neither and must still appear. The column's own collation wins over its domain's, and 0 is the
// character set's default. The at(n) positions below follow the select list, so the two must
// change together.
std::vector<ColumnType> columnTypes(Connection& server, const CopiedColumns& table) {
    const ResultSet result = server.run(
        "select trim(rf.rdb$field_name), f.rdb$field_type, f.rdb$field_sub_type, "
        "f.rdb$field_length, f.rdb$field_scale, f.rdb$field_precision, f.rdb$character_length, "
        "trim(cs.rdb$character_set_name), trim(co.rdb$collation_name), rf.rdb$null_flag "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
        "left join rdb$collations co on co.rdb$character_set_id = f.rdb$character_set_id and "
        "co.rdb$collation_id = coalesce(rf.rdb$collation_id, f.rdb$collation_id, 0) "
        "where rf.rdb$relation_name = " +
            stringLiteral(table.table),
        metadataTimeout);
    std::vector<ColumnType> columns;
    for (const char* wanted : table.columns) {
        const auto row = std::ranges::find_if(
            result.rows, [&](const auto& r) { return textOf(r.at(0)) == wanted; });
        // A column the server lacks stops the copy here, before any file is created, with the
        // engine's own code for an unknown column.
        if (row == result.rows.end())
            throw DatabaseError("Column unknown\n-" + std::string(table.table) + "." + wanted,
                                isc_dsql_field_err);
        ColumnType column;
        column.name = wanted;
        column.fieldType = numberOf(row->at(1));
        column.subType = numberOf(row->at(2));
        column.length = numberOf(row->at(3));
        column.scale = numberOf(row->at(4));
        column.precision = numberOf(row->at(5));
        // Left unset when null, so that columnDefinition falls back to the byte length; numberOf
        // would turn the null into a length of 0.
        if (std::holds_alternative<double>(row->at(6)))
            column.characterLength = numberOf(row->at(6));
        column.characterSet = textOf(row->at(7));
        column.collation = textOf(row->at(8));
        column.notNull = numberOf(row->at(9)) == 1;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Builds the parameter block for opening the copy, or with `create` for making it. Each text entry
// is the item, one length byte and the value, so "UTF8" is stored as the item, 4 and the four
// letters. The single length byte limits a value to 255 bytes, which the short constants here stay
// well under. The creation entries must stay out of a plain attach, since overwrite belongs to
// making the database anew.
std::string copyDpb(bool create) {
    std::string dpb(1, isc_dpb_version1);
    auto text = [&](char item, std::string_view value) {
        dpb.push_back(item);
        dpb.push_back(static_cast<char>(value.size()));
        dpb += value;
    };
    text(isc_dpb_user_name, "SYSDBA");
    text(isc_dpb_lc_ctype, "UTF8");
    addDpbNumber(dpb, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    if (create) {
        text(isc_dpb_set_db_charset, "UTF8");
        addDpbNumber(dpb, isc_dpb_page_size, localCopyPageSize);
        // Over the empty file the caller made and holds: the same file, so
        // that whatever marks it in use stays on it.
        addDpbNumber(dpb, isc_dpb_overwrite, 1);
        // The file is synced once it is whole, before it is put in place.
        addDpbNumber(dpb, isc_dpb_force_write, 0);
    }
    return dpb;
}

// A stop is only noticed where this is called: between the larger steps and once for each row.
// Throwing lets it unwind through the open handles the same way as a database error.
void stopWhenAsked(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw DatabaseError("The copy was stopped", isc_cancelled);
}

// Fetches every row of `select` on the server and inserts it through
// `insert` into the copy, in the server's own types: the select's output
// buffers are the insert's input, so nothing is converted on the way.
std::size_t pumpRows(AttachmentHandle& source, TransactionHandle& sourceTransaction,
                     AttachmentHandle& target, TransactionHandle& targetTransaction,
                     const std::string& select, const std::string& insert,
                     const std::stop_token& stop) {
    ISC_STATUS_ARRAY status{};
    StatementHandle reader(source);
    SqlDescriptor row = prepareDescribed(sourceTransaction, reader, select);
    // Both vectors get their final size before any address is taken; resizing them later would
    // leave the descriptor pointing at freed memory.
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(row->sqld));
    std::vector<short> nullFlags(buffers.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        XSQLVAR& var = row->sqlvar[i];
        // The lowest bit of sqltype only says whether the field may be null, so it is masked off
        // before the type is compared.
        const int type = var.sqltype & ~1;
        // A blob or array column delivers just an id that has meaning in the source database, not
        // the content, so copying the buffer would not copy the value.
        if (type == SQL_BLOB || type == SQL_ARRAY || type == SQL_QUAD)
            throw DatabaseError("The local copy cannot hold the blob column " +
                                    std::string(var.sqlname, var.sqlname_length),
                                isc_imp_exc);
        var.sqltype |= 1; // every field may be null on the way
        // Room for the data, the two-byte length that precedes a varchar, and 8 spare bytes: a
        // varchar of 20 bytes gets 30.
        buffers[i].assign(static_cast<std::size_t>(var.sqllen) + sizeof(short) + 8, 0);
        var.sqldata = buffers[i].data();
        var.sqlind = &nullFlags[i];
    }
    StatementHandle writer(target);
    // No input descriptor is requested for the insert. Its marks are matched by position to the
    // select's columns, so both statements must list the same columns in the same order.
    client().isc_dsql_prepare(status, targetTransaction.get(), writer.get(),
                              static_cast<unsigned short>(insert.size()), insert.data(),
                              SQL_DIALECT_V6, nullptr);
    check(status);

    client().isc_dsql_execute(status, sourceTransaction.get(), reader.get(), SQL_DIALECT_V6,
                              nullptr);
    check(status);
    std::size_t rows = 0;
    // Each fetch overwrites the same buffers, so the insert has to run before the next one. The
    // loop ends on any nonzero result, be it the end of the rows or an error.
    while (client().isc_dsql_fetch(status, reader.get(), SQL_DIALECT_V6, row.get()) == 0) {
        stopWhenAsked(stop);
        client().isc_dsql_execute(status, targetTransaction.get(), writer.get(), SQL_DIALECT_V6,
                                  row.get());
        check(status);
        ++rows;
    }
    // 100 is the normal end of the rows; any other code is a failed fetch and must not pass for a
    // complete table.
    if (status[1] != 0 && status[1] != 100)
        check(status);
    return rows;
}

} // namespace

// Turns the numeric type codes of the system tables back into SQL. Scale is stored negated, and
// the sub type tells DECIMAL (2) from NUMERIC. For example, PRC_VALUE with type 8, sub type 0,
// scale -2 and no precision gives "PRC_VALUE NUMERIC(9,2)", the 9 being the default for that
// storage size.
std::string columnDefinition(const ColumnType& c) {
    std::string type;
    const bool scaled = c.scale < 0;
    auto exact = [&](int defaultPrecision) {
        return std::string(c.subType == 2 ? "DECIMAL(" : "NUMERIC(") +
               std::to_string(c.precision > 0 ? c.precision : defaultPrecision) + "," +
               std::to_string(-c.scale) + ")";
    };
    // CHAR and VARCHAR are declared in characters, not bytes: a UTF8 column of 80 bytes with a
    // recorded length of 20 must become VARCHAR(20).
    const int characters =
        c.characterLength.value_or(c.length); // one byte a character where none is recorded
    switch (c.fieldType) {
    case 7:
        type = scaled || c.subType > 0 ? exact(4) : "SMALLINT";
        break;
    case 8:
        type = scaled || c.subType > 0 ? exact(9) : "INTEGER";
        break;
    case 16:
        type = scaled || c.subType > 0 ? exact(18) : "BIGINT";
        break;
    case 10:
        type = "FLOAT";
        break;
    case 27:
        type = scaled ? exact(15) : "DOUBLE PRECISION";
        break;
    case 12:
        type = "DATE";
        break;
    case 13:
        type = "TIME";
        break;
    case 35:
        type = "TIMESTAMP";
        break;
    case 23:
        type = "BOOLEAN";
        break;
    case 14:
    case 37:
        type = std::string(c.fieldType == 14 ? "CHAR(" : "VARCHAR(") + std::to_string(characters) +
               ")";
        if (!c.characterSet.empty())
            type += " CHARACTER SET " + c.characterSet;
        // A collation named like its character set is that set's default, so the clause would add
        // nothing.
        if (!c.collation.empty() && c.collation != c.characterSet)
            type += " COLLATE " + c.collation;
        break;
    // A type not listed is refused rather than approximated. As makeLocalCopy builds the
    // definitions first, this happens before the file is created.
    default:
        throw DatabaseError("The local copy cannot hold column " + c.name + " of type " +
                                std::to_string(c.fieldType),
                            isc_imp_exc);
    }
    return c.name + " " + type + (c.notNull ? " NOT NULL" : "");
}

// Leaves a finished, read-only copy at `path` or throws. After a throw the file may be half built
// and is not removed here; that is left to the caller. `progress` is called without a check, so it
// must hold a function.
LocalCopyInfo makeLocalCopy(Connection& server, const std::filesystem::path& path,
                            const std::function<void(const std::string&)>& progress,
                            std::stop_token stop) {
    // Created over, so never over anything but an empty file.
    std::error_code absent;
    // A file that does not exist sets the error code and is accepted, as is one of zero bytes.
    const std::uintmax_t bytes = std::filesystem::file_size(path, absent);
    if (!absent && bytes > 0)
        throw DatabaseError("\"" + path.string() +
                                "\" is not empty: a new copy is made only in a new file",
                            isc_io_error);
    LocalCopyInfo info;
    info.source = settings::shownValue(server.databaseName());
    std::vector<std::string> definitions;
    for (const CopiedColumns& table : copiedTables) {
        std::string columns;
        for (const ColumnType& column : columnTypes(server, table))
            columns += (columns.empty() ? "" : ", ") + columnDefinition(column);
        definitions.push_back("create table " + std::string(table.table) + " (" + columns + ")");
    }

    AttachmentHandle copy = AttachmentHandle::create(path.string(), copyDpb(true));
    // A stop that removed the file as the engine made it again by its name
    // is seen here, and the caller removes it once more.
    stopWhenAsked(stop);
    // The tables have to exist before the load begins, because its inserts are prepared against
    // them.
    for (const std::string& definition : definitions)
        runStatement(copy, definition, metadataTimeout, TransactionHandle::Mode::ReadWrite);
    runStatement(copy,
                 std::string("create table ") + infoTable +
                     " (TAKEN_AT varchar(19), SOURCE varchar(8000), TABLE_NAME varchar(63), "
                     "TABLE_ROWS bigint)",
                 metadataTimeout, TransactionHandle::Mode::ReadWrite);

    {
        // One snapshot of the server for all three tables, so that they agree.
        TransactionHandle snapshot(server.attachment(), TransactionHandle::Mode::ReadOnlySnapshot);
        // Taken as the snapshot opens, not when the load ends, so the copy's age counts from the
        // state of the data and not from a possibly much later finish.
        info.takenAt = std::chrono::system_clock::now();
        // One transaction takes the rows of all three tables, so they are committed together or
        // not at all.
        TransactionHandle load(copy, TransactionHandle::Mode::ReadWrite);
        for (const CopiedColumns& table : copiedTables) {
            progress("copying " + std::string(table.table));
            const std::string columns = joined(table.columns, ",");
            std::string marks;
            // One mark for each column: three columns give "?,?,?".
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                marks += i == 0 ? "?" : ",?";
            const std::size_t rows = pumpRows(server.attachment(), snapshot, copy, load,
                                              "select " + columns + " from " + table.table,
                                              "insert into " + std::string(table.table) + " (" +
                                                  columns + ") values (" + marks + ")",
                                              stop);
            info.tables.push_back({table.table, rows});
            progress(std::string(table.table) + ": " + std::to_string(rows) + " rows");
        }
        // The index builds run in transactions of their own, so the rows must be committed before
        // them.
        load.commit();
    }
    progress("building indexes");
    for (const char* index : copyIndexes) {
        stopWhenAsked(stop);
        runStatement(copy, index, indexTimeout, TransactionHandle::Mode::ReadWrite);
    }
    // All the information rows go in through one statement, so the record of the copy cannot end
    // up with only some of its tables.
    std::string block = "execute block as begin\n";
    for (const CopiedTable& table : info.tables)
        block += std::string("insert into ") + infoTable + " values (" +
                 stringLiteral(platform::utcText(info.takenAt)) + ", " +
                 stringLiteral(info.source) + ", " + stringLiteral(table.name) + ", " +
                 std::to_string(table.rows) + ");\n";
    runStatement(copy, block + "end", metadataTimeout, TransactionHandle::Mode::ReadWrite);
    // Switching a database to read-only needs it to itself, so this attachment must be closed
    // before the next one opens.
    copy.detach();
    stopWhenAsked(stop);

    // Read-only from now on: whoever answers from it writes nothing to it.
    std::string readOnly = copyDpb(false);
    addDpbNumber(readOnly, isc_dpb_set_db_readonly, 1);
    // Attaching is what applies the read-only setting; nothing else is done on this connection.
    // The sync follows the detach so that it covers this last change too.
    AttachmentHandle::attach(path.string(), readOnly).detach();
    if (const std::optional<std::string> failure = platform::syncFile(path))
        throw DatabaseError(*failure, isc_io_error);
    return info;
}

// Time and source are taken from the first row, since each row repeats them. With `countRows` the
// recorded counts are replaced by counts made now, which reads through each table but shows what
// the file really holds; without it the numbers are those noted when the copy was made.
LocalCopyInfo readLocalCopyInfo(const std::filesystem::path& path, bool countRows) {
    AttachmentHandle copy = AttachmentHandle::attach(path.string(), copyDpb(false));
    const ResultSet recorded = runStatement(
        copy, std::string("select TAKEN_AT, SOURCE, TABLE_NAME, TABLE_ROWS from ") + infoTable,
        metadataTimeout, TransactionHandle::Mode::ReadOnly);
    if (recorded.rows.empty())
        throw DatabaseError("The local copy records no time it was taken", isc_imp_exc);
    LocalCopyInfo info;
    const std::optional<std::chrono::system_clock::time_point> takenAt =
        platform::fromUtcText(textOf(recorded.rows[0][0]));
    if (!takenAt)
        throw DatabaseError("The local copy records no time it was taken", isc_imp_exc);
    info.takenAt = *takenAt;
    info.source = textOf(recorded.rows[0][1]);
    for (const auto& row : recorded.rows) {
        CopiedTable table{textOf(row[2]), static_cast<std::size_t>(numberOf(row[3]))};
        if (countRows) {
            const ResultSet count = runStatement(copy, "select count(*) from " + table.name,
                                                 indexTimeout, TransactionHandle::Mode::ReadOnly);
            table.rows = static_cast<std::size_t>(std::get<double>(count.rows.at(0).at(0)));
        }
        info.tables.push_back(std::move(table));
    }
    copy.detach();
    return info;
}

// Judges a file by its first bytes and its size, without opening it as a database. The result is
// the rest of a sentence about the file, or nullopt when no check fails. The checks run from the
// coarsest to the finest, and the length check must come first because the later ones read up to
// byte 19.
std::optional<std::string> localCopyHeaderProblem(std::string_view bytes, std::uintmax_t fileSize) {
    // Reads two bytes, low one first: 00 20 gives 0x2000, or 8192. The cast to unsigned char keeps
    // a byte of 0x80 or more from turning negative and filling the upper bits.
    auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    if (bytes.size() < 20)
        return "is too short to be a database (" + std::to_string(fileSize) + " bytes)";
    if (bytes[0] != 1)
        return "does not start with a database header page";
    if (word(16) != localCopyPageSize)
        return "has a page size of " + std::to_string(word(16)) + " bytes in its header, not " +
               std::to_string(localCopyPageSize);
    // The version is stored with its top bit set, so version 12 is the bytes 0C 80, read as
    // 0x800C.
    if (word(18) != (0x8000u | 12u))
        return "is not a database of the on-disk structure version 12";
    // Catches a file cut off in the middle of a page, and one cut at a page boundary if fewer than
    // four pages are left.
    if (fileSize % localCopyPageSize != 0 || fileSize < 4u * localCopyPageSize)
        return "is not a whole number of pages (" + std::to_string(fileSize) + " bytes)";
    return std::nullopt;
}

std::optional<std::string> localCopyFileProblem(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return "cannot be read: " + error.message();
    std::ifstream file(path, std::ios::binary);
    std::string first(64, '\0');
    file.read(first.data(), static_cast<std::streamsize>(first.size()));
    // Cut to what was really read. A file that is empty or cannot be opened gives no bytes and is
    // then reported as too short.
    first.resize(static_cast<std::size_t>(file.gcount()));
    return localCopyHeaderProblem(first, size);
}

// The age limit itself is already too old: with 24 hours, a copy taken 23:59 ago is fresh and one
// taken exactly 24 hours ago is not. A limit of zero or less makes no copy fresh.
bool localCopyFresh(std::chrono::system_clock::time_point takenAt,
                    std::chrono::system_clock::time_point now, std::int32_t maxAgeHours) {
    // A copy stamped slightly in the future is accepted, as clocks get adjusted: 5 minutes ahead
    // passes, 6 does not.
    constexpr auto clockSlack = std::chrono::minutes(5);
    return maxAgeHours > 0 && takenAt <= now + clockSlack &&
           now - takenAt < std::chrono::hours(maxAgeHours);
}

// Gives the settings under which the copy opens as a local database file, with the same user name
// as copyDpb. The path is written as it stands.
std::string localCopyConnectionIni(const std::filesystem::path& path) {
    return "[CONNECTION]\ndatabase=" + path.string() +
           "\nuser_id=SYSDBA\npassword=\ndata_source=\nport=0\nProtocol=Local\n"
           "connection_timeout=10\n";
}

} // namespace catalogue
