#!/usr/bin/env bash
# The Debian package on a clean Debian 12 root (chroot; systemd does not run
# there): apt installs it with its dependencies, systemd and pam_systemd
# among them; systemd-analyze rates the installed kiosk unit's sandbox at
# an exposure of 4.5 or less and the local copy's unit's at 2.5 or less;
# the kiosk's user looks a demo code up with price-lookup through the
# embedded engine; ru_RU.UTF-8, once generated,
# groups the price's digits; an upgrade with --force-confold
# keeps the admin's settings with their group and mode; dpkg --purge leaves
# nothing behind but the system user; an upgrade from 1.0 moves the edited
# settings from /opt to /etc.
# Usage: package_chroot_test.sh BUILD_DIR MAKE_DEMO_CATALOGUE   (as root)
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
deb=$(ls "$(readlink -f "$1")"/package/velmar-price-checker_*.deb)
make_catalogue=$(readlink -f "$2")
cache=${DEBIAN_ROOT_CACHE:-/var/cache/velmar-price-checker-tests}
fail() { echo "FAIL: $*" >&2; exit 1; }
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: a chroot needs root"
  exit 77
fi

tarball=$("$here/../scripts/debian-root.sh")
root=$(mktemp -d /var/tmp/kiosk-chroot.XXXXXX)
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

tar -C "$root" -xzf "$tarball"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
# Downloaded packages are kept between runs.
mkdir -p "$cache/apt-archives/partial"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives" && mounted+=("$root/var/cache/apt/archives")
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" # no daemons in the chroot
chmod +x "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/kiosk.deb"

echo "chroot: installing the package and its dependencies"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends /tmp/kiosk.deb >"$root/tmp/apt.log" 2>&1 ||
  fail "apt-get install: $(tail -n 20 "$root/tmp/apt.log")"
# What the unit needs on a bare host: systemd itself, and pam_systemd for
# the login session that gets the screen and input devices from logind.
for p in systemd libpam-systemd; do
  [[ $(in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] ||
    fail "$p did not come in with the package"
done
[[ -n $(find "$root/lib" "$root/usr/lib" -name pam_systemd.so) ]] || fail "no pam_systemd.so in the root"
# docs/installing.md's locale-gen comes with locales, which the package recommends.
in_root apt-get install -y -qq --no-install-recommends locales >>"$root/tmp/apt.log" 2>&1 ||
  fail "apt-get install locales: $(tail -n 20 "$root/tmp/apt.log")"
in_root dpkg --purge velmar-price-checker >/dev/null
# ru_RU.UTF-8 generated, as docs/installing.md says to do for grouped digits.
sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' "$root/etc/locale.gen"
in_root locale-gen >/dev/null

# What the root holds without the package, once its user exists.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/lib/apt \
    -o -path ./var/lib/dpkg -o -path ./var/log -o -path ./run \) -prune -o -print | sort)
}
before=$(snapshot)

in_root dpkg -i /tmp/kiosk.deb >/dev/null
echo "measure: installed size $(dpkg-deb -f "$deb" Installed-Size) KiB, package $(($(stat -c %s "$deb") / 1024)) KiB"

# The installed units' sandboxes, rated by the root's own systemd: the
# kiosk's session, and the copy's tool, which needs no screen and gets less.
for rated in velmar-price-checker.service:4.5 velmar-price-snapshot.service:2.5; do
  unit=${rated%:*} most=${rated#*:}
  rating=$(in_root systemd-analyze security --offline=true --no-pager "$unit" 2>&1) ||
    fail "systemd-analyze security $unit: $rating"
  exposure=$(sed -n "s/.*Overall exposure level for $unit: \\([0-9.]*\\).*/\\1/p" <<<"$rating")
  [[ -n $exposure ]] || fail "systemd-analyze security $unit: $rating"
  echo "measure: systemd-analyze security $unit: exposure $exposure (at most $most wanted)"
  awk -v e="$exposure" -v most="$most" 'BEGIN { exit !(e <= most) }' ||
    fail "$unit: exposure $exposure: $(grep '✗' <<<"$rating")"
done

user=$(in_root getent passwd price-checker) || fail "no kiosk user"
IFS=: read -r _ _ uid _ _ home shell <<<"$user"
((uid < 1000)) || fail "kiosk user is not a system user: $user"
[[ $shell == /usr/sbin/nologin && $home == /var/lib/velmar-price-checker ]] || fail "kiosk user: $user"
ini=/etc/velmar-price-checker/dbConnection.ini
[[ $(in_root stat -c '%U:%G %a' "$ini") == "root:price-checker 640" ]] ||
  fail "dbConnection.ini: $(in_root stat -c '%U:%G %a' "$ini")"
[[ $(readlink "$root/usr/lib/velmar-price-checker/bin") == /etc/velmar-price-checker ]] || fail "bin/ link"

# The demo catalogue, made and then opened in-process by the kiosk's user
# (Protocol Local) with the root's own engine and lock folder.
cp "$make_catalogue" "$root/tmp/make-demo-catalogue"
out=$(in_root runuser -u price-checker -- /tmp/make-demo-catalogue /var/lib/velmar-price-checker/demo.fdb 10 2>&1) ||
  fail "demo catalogue in the root: $out"
printf '[CONNECTION]\ndatabase=/var/lib/velmar-price-checker/demo.fdb\nuser_id=SYSDBA\npassword=\ndata_source=\nProtocol=Local\n' \
  >"$root$ini" # rewritten in place: owner, group and mode stay
lookup() { in_root "$@" runuser -u price-checker -- /usr/lib/velmar-price-checker/price-lookup 4601234000017; }
out=$(lookup) || fail "price-lookup as the kiosk user: $out"
[[ $out == *"22328 сум"* ]] || fail "price-lookup, no regional settings: $out"

# With the locale generated, its separators group the digits.
out=$(lookup LANG=ru_RU.UTF-8) || fail "price-lookup under ru_RU.UTF-8: $out"
[[ $out == *$'22\u202f328 сум'* ]] || fail "price-lookup under ru_RU.UTF-8: $out"
grep -m1 'сум' <<<"$out" | sed 's/^/chroot: ru_RU.UTF-8: /'

# The admin's choices survive an unattended upgrade to a package whose
# shipped settings changed.
in_root chmod 600 "$ini"
in_root chgrp root "$ini"
printf '[MAIN]\ncurrency_name=UZS\n' >"$root/etc/velmar-price-checker/config.ini"
newer=$(mktemp -d)
dpkg-deb -R "$deb" "$newer/pkg"
sed -i 's/^Version: .*/&+upgrade/' "$newer/pkg/DEBIAN/control"
echo '; changed by the new version' >>"$newer/pkg/etc/velmar-price-checker/config.ini"
echo '; changed by the new version' >>"$newer/pkg/etc/velmar-price-checker/dbConnection.ini"
(cd "$newer/pkg" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | xargs -0 md5sum >DEBIAN/md5sums)
dpkg-deb -b "$newer/pkg" "$root/tmp/kiosk-newer.deb" >/dev/null
rm -rf "$newer"
in_root dpkg -i --force-confold /tmp/kiosk-newer.deb </dev/null >"$root/tmp/upgrade.log" 2>&1 ||
  fail "upgrade with --force-confold: $(cat "$root/tmp/upgrade.log")"
[[ $(in_root stat -c '%U:%G %a' "$ini") == "root:root 600" ]] ||
  fail "the upgrade reset dbConnection.ini to $(in_root stat -c '%U:%G %a' "$ini")"
grep -q 'demo.fdb' "$root$ini" || fail "the upgrade replaced the edited dbConnection.ini"
[[ $(cat "$root/etc/velmar-price-checker/config.ini") == $'[MAIN]\ncurrency_name=UZS' ]] ||
  fail "the upgrade replaced the edited config.ini"

in_root dpkg --purge velmar-price-checker >/dev/null
left=$(diff <(echo "$before") <(snapshot) || true)
[[ -z $left ]] || fail "dpkg --purge left: $left"
in_root getent passwd price-checker >/dev/null || fail "the purge removed the system user"

# From 1.0 (settings under /opt, an autostart entry) the edited settings
# move to /etc with their group and mode, and the autostart entry goes.
# A stand-in for 1.0 with its conffiles and postinst is enough for that.
old=$(mktemp -d)
mkdir -p "$old/DEBIAN" "$old/opt/velmar-price-checker/bin" "$old/etc/xdg/autostart"
cp "$here/../packaging/config.ini" "$here/../packaging/dbConnection.ini" "$old/opt/velmar-price-checker/bin/"
printf '[Desktop Entry]\nType=Application\nName=Price Checker\nExec=/opt/velmar-price-checker/VelmarPriceChecker\n' \
  >"$old/etc/xdg/autostart/velmar-price-checker.desktop"
printf 'Package: velmar-price-checker\nVersion: 1.0.0\nArchitecture: %s\nMaintainer: Test <test@example.org>\nDescription: stand-in for 1.0\n' "$(dpkg --print-architecture)" \
  >"$old/DEBIAN/control"
printf '%s\n' /opt/velmar-price-checker/bin/config.ini /opt/velmar-price-checker/bin/dbConnection.ini \
  /etc/xdg/autostart/velmar-price-checker.desktop >"$old/DEBIAN/conffiles"
printf '#!/bin/sh\nset -e\nchgrp price-checker /opt/velmar-price-checker/bin/dbConnection.ini\nchmod 640 /opt/velmar-price-checker/bin/dbConnection.ini\n' \
  >"$old/DEBIAN/postinst"
chmod 755 "$old/DEBIAN/postinst"
dpkg-deb -b "$old" "$root/tmp/kiosk-1.0.deb" >/dev/null
rm -rf "$old"
in_root dpkg -i /tmp/kiosk-1.0.deb >/dev/null
sed -i 's/^password=.*/password=shop-secret/' "$root/opt/velmar-price-checker/bin/dbConnection.ini"
in_root dpkg -i /tmp/kiosk.deb >"$root/tmp/upgrade.log" 2>&1 </dev/null ||
  fail "upgrade from 1.0: $(cat "$root/tmp/upgrade.log")"
grep -qx 'password=shop-secret' "$root$ini" || fail "upgrade from 1.0 lost the edited dbConnection.ini"
[[ $(in_root stat -c '%U:%G %a' "$ini") == "root:price-checker 640" ]] ||
  fail "upgrade from 1.0: dbConnection.ini is $(in_root stat -c '%U:%G %a' "$ini")"
[[ ! -e $root/opt/velmar-price-checker && ! -e $root/etc/xdg/autostart/velmar-price-checker.desktop ]] ||
  fail "upgrade from 1.0 left $(cd "$root" && find opt/velmar-price-checker etc/xdg/autostart 2>/dev/null)"
in_root dpkg --purge velmar-price-checker >/dev/null
echo "package on Debian 12: 1 passed, 0 failed"
