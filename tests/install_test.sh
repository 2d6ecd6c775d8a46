#!/usr/bin/env bash
# cmake --install lays out the kiosk as it expects; cpack makes a Debian package.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage/root" >/dev/null
kiosk=$stage/root/opt/velmar-price-checker
for f in VelmarPriceChecker price-lookup bin/config.ini bin/dbConnection.ini icon.png; do
  [[ -f $kiosk/$f ]] || fail "missing $f"
done
[[ -x $kiosk/VelmarPriceChecker && -x $kiosk/price-lookup ]] || fail "programs not executable"
[[ $(stat -c %a "$kiosk/bin/dbConnection.ini") == 640 ]] || fail "dbConnection.ini readable by all"
desktop=$stage/root/etc/xdg/autostart/velmar-price-checker.desktop
grep -q '^Exec=.*/opt/velmar-price-checker/VelmarPriceChecker$' "$desktop" || fail "autostart entry"
# The installed tool reads the installed bin/ folder (pointed here at a
# closed port, so no login is tried) and reports the client's error.
sed -i 's/^port=.*/port=1/' "$kiosk/bin/dbConnection.ini"
out=$(cd / && "$kiosk/price-lookup" --json 1 || true)
[[ $out == '{"code":"1","error":"Unable to complete network request to host \"localhost\"'* ]] ||
  fail "installed price-lookup: $out"

(cd "$stage" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$stage"/velmar-price-checker_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./opt/velmar-price-checker/VelmarPriceChecker ./opt/velmar-price-checker/price-lookup \
         ./opt/velmar-price-checker/bin/dbConnection.ini ./etc/xdg/autostart/velmar-price-checker.desktop; do
  grep -qF "$f" <<<"$contents" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libfbclient2* && $depends == *libqt6widgets6* ]] || fail "Depends: $depends"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -q bin/dbConnection.ini || fail "conffiles"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst |
  grep -q 'chgrp price-checker "/opt/velmar-price-checker/bin/dbConnection.ini"' || fail "postinst"
echo "install and package: 1 passed, 0 failed"
