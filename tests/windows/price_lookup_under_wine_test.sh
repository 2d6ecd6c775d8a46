#!/usr/bin/env bash
# price-lookup.exe under wine, against the test server through the Firebird
# client it ships, put through the Linux suite's own cases (the same tables)
# wherever a case does not depend on the platform. Those cases expect the
# C locale's separators (Linux runs them with LC_ALL=C.UTF-8); here they are
# given to Windows' own regional settings, as an admin sets them in the
# control panel, which the program reads.
# Usage: price_lookup_under_wine_test.sh LINUX_PRICE_LOOKUP_TESTS PRICE_LOOKUP_EXE WINE
set -euo pipefail
tests=$1
exe=$(readlink -f "$2")
wine=$3
international='HKCU\Control Panel\International'
echo "price-lookup.exe under wine: the separators of the C locale in the user's regional settings"
WINEDEBUG=-all "$wine" reg add "$international" /v sDecimal /t REG_SZ /d . /f >/dev/null 2>&1
WINEDEBUG=-all "$wine" reg add "$international" /v sThousand /t REG_SZ /d '' /f >/dev/null 2>&1
# Not here: price-snapshot and the signals (Linux programs and signals), a
# client library swapped through LD_LIBRARY_PATH, a copy of the program
# started elsewhere (kiosk_under_wine_test.sh starts it from its folder).
linux_only='PriceLookup.PriceSnapshot*:PriceLookup.AClientLibraryThatCannotBeLoaded*'
linux_only+=':PriceLookup.Sigint*:PriceLookup.ReadsTheSettingsBesideItselfByDefault'
PRICE_LOOKUP_COMMAND="'$wine' '$exe'" exec "$tests" --gtest_filter="PriceLookup.*:-$linux_only"
