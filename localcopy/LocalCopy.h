#pragma once
// The local copy of the catalogue: the three tables, the columns the lookup
// statement reads with the server's own types, in an embedded database file
// that a kiosk answers from while the server cannot be reached.
#include "catalogue/Connection.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// A column as the server's system tables describe it.
struct ColumnType {
    std::string name;
    int fieldType = 0; // RDB$FIELD_TYPE
    int subType = 0;
    int length = 0; // bytes
    int scale = 0;
    int precision = 0;
    std::optional<int> characterLength;
    std::string characterSet; // empty: none
    std::string collation;    // empty or the set's own name: its default
    bool notNull = false;
};

// The column's definition in CREATE TABLE, e.g. "BRCD_VALUE VARCHAR(64)
// CHARACTER SET UTF8 COLLATE UNICODE_CI". Throws DatabaseError for a type the
// copy cannot hold (blobs, arrays).
std::string columnDefinition(const ColumnType& column);

struct CopiedTable {
    std::string name;
    std::size_t rows = 0;
};
struct LocalCopyInfo {
    std::chrono::system_clock::time_point takenAt;
    std::string source; // the server's database name as settings::shownValue shows it
    std::vector<CopiedTable> tables;
};

// The page size every copy is made with; the header check expects it.
inline constexpr std::uint16_t localCopyPageSize = 8192;

// Copies the tables from the open server connection into a new embedded
// database at `path` (absent, or empty as NewCopyFile makes it: the engine
// creates the database over it), all in one read-only snapshot of the
// server, builds the indexes the barcode-first statement needs and records
// when and from where. `progress` hears of each table as it goes. A stop
// asked through `stop` ends it at the next row or step. Throws DatabaseError
// (isc_cancelled when stopped); a half-made file is left for the caller to
// remove.
LocalCopyInfo makeLocalCopy(Connection& server, const std::filesystem::path& path,
                            const std::function<void(const std::string&)>& progress,
                            std::stop_token stop = {});

// Opens a copy embedded and reads what it records; with `countRows`, counts
// the rows of each table as well. Throws DatabaseError.
LocalCopyInfo readLocalCopyInfo(const std::filesystem::path& path, bool countRows);

// What is wrong with a file's first page for a copy this program made
// (header page type, page size, on-disk structure version, file size a whole
// number of pages); none when nothing is. Checked before the database
// engine sees the file: some damage there makes the engine hang.
std::optional<std::string> localCopyHeaderProblem(std::string_view firstBytes,
                                                  std::uintmax_t fileSize);
// The same for a file on disk.
std::optional<std::string> localCopyFileProblem(const std::filesystem::path& path);

// A copy answers while it is younger than the limit; one stamped more than a
// few minutes in the future (a clock set wrong) does not. A limit of 0 or
// less lets no copy answer.
bool localCopyFresh(std::chrono::system_clock::time_point takenAt,
                    std::chrono::system_clock::time_point now, std::int32_t maxAgeHours);

// The settings text for attaching the copy embedded.
std::string localCopyConnectionIni(const std::filesystem::path& path);

} // namespace catalogue
