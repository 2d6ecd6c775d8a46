#include "TestCatalogue.h"

#include "DemoCatalogue.h"
#include "catalogue/ConnectionSetup.h"
#include "settings/MemIniFile.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {
namespace {

std::string requiredEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(
            std::string(name) +
            " is not set: run the tests through ./test, which starts the server");
    return value;
}

const char* fixtureRows[] = {
    // items: id, code, name, vat, deleted
    ("insert into CTLG_ITM_ITEMS_REF values (1, 'M-001', 'Молоко «Домик в деревне» 3,2% 1 л', "
     "12, 0)"),
    "insert into CTLG_ITM_ITEMS_REF values (2, 'B-002', 'Хлеб без НДС', -1.00, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (3, 'S-003', 'Соль поваренная', null, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (4, 'T-004', 'Чай чёрный', 0, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (5, 'D-005', 'Снятый с продажи товар', 12, 1)",
    "insert into CTLG_ITM_ITEMS_REF values (6, 'D-006', 'Товар со старым штрихкодом', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (7, 'S-007', 'Первый товар с общим кодом', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (8, 'S-008', 'Второй товар с общим кодом', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (9, 'R-009', 'Товар с двумя строками кода', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (10, 'P-010', 'Товар с двумя ценами', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (11, 'C-011', 'Хлеб «Бородинский»', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (12, 'Q-012', 'Товар с кавычкой в коде', 12, 0)",
    "insert into CTLG_ITM_ITEMS_REF values (13, 'N-013', 'Возврат тары', 12, 0)",
    // barcodes: id, item, value, deleted
    "insert into ctlg_itm_barcodes_ref values (1, 1, '4600000000011', 0)",
    "insert into ctlg_itm_barcodes_ref values (2, 2, '4600000000028', 0)",
    "insert into ctlg_itm_barcodes_ref values (3, 3, '4600000000035', 0)",
    "insert into ctlg_itm_barcodes_ref values (4, 4, '4600000000042', 0)",
    "insert into ctlg_itm_barcodes_ref values (5, 5, '4600000000059', 0)",
    "insert into ctlg_itm_barcodes_ref values (6, 6, '4600000000066', 1)",
    "insert into ctlg_itm_barcodes_ref values (7, 7, '4600000000073', 0)",
    "insert into ctlg_itm_barcodes_ref values (8, 8, '4600000000073', 0)",
    "insert into ctlg_itm_barcodes_ref values (9, 9, '4600000000080', 0)",
    "insert into ctlg_itm_barcodes_ref values (10, 9, '4600000000080', 0)",
    "insert into ctlg_itm_barcodes_ref values (11, 10, '4600000000097', 0)",
    "insert into ctlg_itm_barcodes_ref values (12, 11, 'ШК-ХЛЕБ-01', 0)",
    "insert into ctlg_itm_barcodes_ref values (13, 12, '12''34', 0)",
    "insert into ctlg_itm_barcodes_ref values (14, 13, '4600000000103', 0)",
    // prices: id, item, type, value
    "insert into CTLG_ITM_PRICES_REF values (1, 1, 1, 22328)",
    "insert into CTLG_ITM_PRICES_REF values (2, 1, 2, 20000.5)",
    "insert into CTLG_ITM_PRICES_REF values (3, 1, -2, 1234567.891)",
    "insert into CTLG_ITM_PRICES_REF values (4, 2, 1, 1234.5)",
    "insert into CTLG_ITM_PRICES_REF values (5, 3, 1, 0.25)",
    "insert into CTLG_ITM_PRICES_REF values (6, 4, 2, 99)",
    "insert into CTLG_ITM_PRICES_REF values (7, 5, 1, 10)",
    "insert into CTLG_ITM_PRICES_REF values (8, 6, 1, 10)",
    "insert into CTLG_ITM_PRICES_REF values (9, 7, 1, 10)",
    "insert into CTLG_ITM_PRICES_REF values (10, 8, 1, 11)",
    "insert into CTLG_ITM_PRICES_REF values (11, 9, 1, 12)",
    "insert into CTLG_ITM_PRICES_REF values (12, 10, 1, 13)",
    "insert into CTLG_ITM_PRICES_REF values (13, 10, 1, 14)",
    "insert into CTLG_ITM_PRICES_REF values (14, 11, 1, 7.0004)",
    "insert into CTLG_ITM_PRICES_REF values (15, 12, 1, 5)",
    "insert into CTLG_ITM_PRICES_REF values (16, 13, 1, -5)",
};

} // namespace

const ServerAccess& serverAccess() {
    static const ServerAccess access{requiredEnv("FB_TEST_HOST"), requiredEnv("FB_TEST_PORT"),
                                     requiredEnv("FB_TEST_PASSWORD"),
                                     requiredEnv("FB_TEST_DATA_DIR")};
    return access;
}

std::string serverIni(const std::string& databasePath) {
    const ServerAccess& s = serverAccess();
    return "[CONNECTION]\ndatabase=" + databasePath + "\nuser_id=SYSDBA\npassword=" + s.password +
           "\ndata_source=" + s.host + "\nport=" + s.port +
           "\nProtocol=TCPIP\nconnection_timeout=10\n";
}

std::string embeddedIni(const std::string& databasePath) {
    return "[CONNECTION]\ndatabase=" + databasePath +
           "\nuser_id=SYSDBA\npassword=unused\ndata_source=\nport=0\nProtocol=Local\n"
           "connection_timeout=10\n";
}

std::string replaceLine(std::string iniText, const std::string& key, const std::string& value) {
    const auto start = iniText.find("\n" + key + "=") + 1;
    return iniText.replace(start, iniText.find('\n', start) - start, key + "=" + value);
}

std::string scratchDatabasePath(const std::string& folder, const std::string& label) {
    static std::atomic<int> counter = 0;
    return folder + "/kiosk_test_" + label + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(counter++) + ".fdb";
}

ScratchCatalogue::ScratchCatalogue(const std::string& iniText, bool withFixtureRows)
    : iniText_(iniText) {
    catalogue::configureConnection(admin_, settings::MemIniFile::fromBytes(iniText_));
    admin_.createDatabase();
    demo::createCatalogueTables(admin_);
    if (withFixtureRows)
        for (const char* row : fixtureRows)
            admin_.execute(row);
}

ScratchCatalogue::~ScratchCatalogue() {
    try {
        if (!admin_.connected())
            admin_.open();
        admin_.dropDatabase();
    } catch (const std::exception&) {
        // Leave the file behind rather than fail the run while unwinding.
    }
}

} // namespace testing_support
