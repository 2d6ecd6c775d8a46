#!/usr/bin/env bash
# cmake --install lays out the kiosk as it expects; cpack makes a Debian
# package of the same tree, with stripped, hardened programs, into
# BUILD_DIR/package for the package tests that follow.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$stage/root" >/dev/null
programs=$stage/root/usr/lib/velmar-price-checker
settings=$stage/root/etc/velmar-price-checker
for f in "$programs"/{VelmarPriceChecker,price-lookup,kiosk-session} \
         "$settings"/{config.ini,dbConnection.ini,session,locale} \
         "$stage/root/lib/systemd/system/velmar-price-checker.service"; do
  [[ -f $f ]] || fail "missing ${f#"$stage/root"}"
done
for f in VelmarPriceChecker price-lookup kiosk-session; do
  [[ -x $programs/$f ]] || fail "$f not executable"
done
[[ $(readlink "$programs/bin") == "$settings" ]] || fail "bin/ links to $(readlink "$programs/bin")"
[[ $(stat -c %a "$settings/dbConnection.ini") == 640 ]] || fail "dbConnection.ini readable by all"
grep -qx 'KIOSK_SESSION=x11' "$settings/session" || fail "the session kind is not X11 by default"
# The installed tool reads the settings through bin/ beside itself (pointed
# here at a closed port, so no login is tried) and reports the client's error.
sed -i 's/^port=.*/port=1/' "$settings/dbConnection.ini"
out=$(cd / && "$programs/price-lookup" --json 1 || true)
[[ $out == '{"code":"1","error":"Unable to complete network request to host \"localhost\"'* ]] ||
  fail "installed price-lookup: $out"

rm -rf "$build/package"
mkdir -p "$build/package"
(cd "$build/package" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$build"/package/velmar-price-checker_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/lib/velmar-price-checker/VelmarPriceChecker ./usr/lib/velmar-price-checker/price-lookup \
         ./usr/lib/velmar-price-checker/kiosk-session './usr/lib/velmar-price-checker/bin -> /etc/velmar-price-checker' \
         ./etc/velmar-price-checker/dbConnection.ini ./lib/systemd/system/velmar-price-checker.service \
         ./usr/share/doc/velmar-price-checker/copyright ./usr/share/doc/velmar-price-checker/changelog.gz; do
  grep -qF "$f" <<<"$contents" || fail "package lacks $f"
done
grep -q -e '/opt/' -e 'autostart' <<<"$contents" && fail "package still installs into /opt or autostart"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libfbclient2 libqt6widgets6 firebird3.0-server-core xserver-xorg-core xauth x11-xserver-utils adduser systemd libpam-systemd; do
  [[ ", $depends," == *", $d"[\ ,]* ]] || fail "Depends lacks $d: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for r in weston locales libespeak-ng1 espeak-ng-data libasound2; do
  [[ ", $recommends," == *", $r"[\ ,]* ]] || fail "$r not recommended: $recommends"
done
[[ $(dpkg-deb -f "$deb" Maintainer) != *@localhost* ]] || fail "maintainer at localhost"
conffiles=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)
for f in /etc/velmar-price-checker/{config.ini,dbConnection.ini,session,locale} /etc/X11/velmar-price-checker/xorg.conf; do
  grep -qx "$f" <<<"$conffiles" || fail "$f is not a conffile"
done

# Stripped and hardened as Debian builds its own: PIE, full RELRO, stack
# protector (and fortified calls where a program makes any).
dpkg-deb -x "$deb" "$stage/deb"
for f in VelmarPriceChecker price-lookup; do
  elf=$stage/deb/usr/lib/velmar-price-checker/$f
  # Read whole before grep: grep -q ending early would fail the pipe.
  sections=$(readelf -W -S "$elf")
  header=$(readelf -W -h "$elf")
  segments=$(readelf -W -l "$elf")
  dynamic=$(readelf -W -d "$elf")
  symbols=$(readelf -W --dyn-syms "$elf")
  grep -q -e '\.symtab' -e '\.debug_' <<<"$sections" && fail "$f not stripped"
  grep -q 'Type:.*DYN' <<<"$header" || fail "$f not position-independent"
  grep -q GNU_RELRO <<<"$segments" || fail "$f without RELRO"
  grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "$f without immediate binding (full RELRO)"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$f without stack protector"
  # The voice loads them when it starts: with speak=0 the kiosk loads neither.
  grep -q -e 'NEEDED.*libespeak' -e 'NEEDED.*libasound' <<<"$dynamic" && fail "$f links the speech libraries"
done
# The kiosk itself makes no call that could be fortified; the tool does.
grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "price-lookup without fortified calls"
echo "install and package: 1 passed, 0 failed"
