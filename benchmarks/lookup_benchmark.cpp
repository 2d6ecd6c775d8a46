// Times one kiosk scan against catalogues of several sizes: attach, the
// lookup statement, detach; and the same joins written barcodes-first for
// comparison. Run through scripts/benchmark.sh (it starts the server).
#include "DemoCatalogue.h"
#include "catalogue/BarcodeLookup.h"
#include "catalogue/ConnectionSetup.h"
#include "support/TestCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace catalogue;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rounds = 15;

double medianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double timeMs(const std::function<void()>& work) {
    const auto started = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

void fill(Connection& connection, int items) {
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
            std::chrono::minutes(10), TransactionHandle::Mode::ReadWrite);
    }
    connection.execute("set statistics index idx_barcodes_value");
}

void measure(const char* label, const std::string& ini, int items) {
    const std::string code =
        std::string(13 - std::to_string(items / 2).size(), '0') + std::to_string(items / 2);
    const std::string barcodesFirst =
        "select itm_code,itm_name,itm_vat,COALESCE(PRC_VALUE,0) PRC_VALUE,brcd_value "
        "from ctlg_itm_barcodes_ref join CTLG_ITM_ITEMS_REF on itm_id = brcd_item "
        "LEFT join CTLG_ITM_PRICES_REF on PRC_ITEM = ITM_ID AND PRC_PRICE_TYPE = 1 "
        "WHERE itm_deleted = 0 and BRCD_DELETED = 0 AND brcd_value = '" +
        code + "'";
    std::vector<double> attach, lookup, detach, rewritten;
    for (int round = 0; round < rounds; ++round) {
        Connection connection;
        Query query;
        configureConnection(connection, settings::MemIniFile::fromBytes(ini));
        attach.push_back(timeMs([&] { connection.open(); }));
        lookup.push_back(timeMs([&] {
            if (!lookupBarcode(query, connection, {1, "сум", {" ", ","}}, code))
                throw std::runtime_error("benchmark code not found");
        }));
        rewritten.push_back(
            timeMs([&] { connection.run(barcodesFirst, std::chrono::seconds(60)); }));
        detach.push_back(timeMs([&] { connection.close(); }));
    }
    std::printf("%-10s %8d items   attach %7.2f ms   lookup %7.2f ms   detach %6.2f ms   "
                "barcodes-first %6.2f ms\n",
                label, items, medianMs(attach), medianMs(lookup), medianMs(detach),
                medianMs(rewritten));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    std::printf("median of %d rounds\n", rounds);
    for (int items : sizes) {
        {
            testing_support::ScratchCatalogue server(
                testing_support::serverIni(testing_support::scratchDatabasePath(
                    testing_support::serverAccess().dataDir, "bench")),
                false);
            fill(server.admin(), items);
            measure("loopback", server.iniText(), items);
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kiosk-bench-XXXXXX").string();
        const std::filesystem::path folder = ::mkdtemp(pattern.data());
        {
            testing_support::ScratchCatalogue embedded(
                testing_support::embeddedIni((folder / "bench.fdb").string()), false);
            fill(embedded.admin(), items);
            embedded.admin().close();
            measure("embedded", embedded.iniText(), items);
        }
        std::filesystem::remove_all(folder);
    }
}
