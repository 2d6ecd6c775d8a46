#!/usr/bin/env bash
# Installs the Debian packages the kiosk, its tools and its tests need.
# Idempotent: packages already present are left alone. Runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config file
  firebird-dev libfbclient2 firebird3.0-server-core
  firebird3.0-server firebird3.0-utils
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-base-private-dev libpng-dev libfontconfig-dev
  fonts-dejavu-core locales
  libespeak-ng-dev espeak-ng-data libasound2-dev
  xvfb xauth xdotool imagemagick x11-xserver-utils libxtst-dev
  xserver-xorg-core xserver-xorg-video-dummy
  weston qt6-wayland
  lintian debootstrap systemd libsystemd-dev prometheus strace
  clang libclang-rt-14-dev clang-format man-db
  g++-mingw-w64-x86-64-posix wine64 googletest ninja-build xz-utils nsis
)

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

ensure_demo_locale() {
  # The demo shows prices with Russian regional settings where the machine
  # has none of its own; generated once.
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    echo "install-deps: generating the ru_RU.UTF-8 locale"
    as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
  fi
}

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install-deps: all packages present"
  ensure_demo_locale
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The server package asks for a SYSDBA password on first install; answer with a
# random one so it never prompts. The test script sets the password it uses itself.
if ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q 'install ok installed'; then
  first_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password $first_password" \
    | as_root debconf-set-selections
  echo "firebird3.0-server shared/firebird/enabled boolean true" | as_root debconf-set-selections || true
fi
# Other installs may run at the same time: wait for the lock rather than fail.
apt_wait=(-o DPkg::Lock::Timeout=600)
as_root apt-get "${apt_wait[@]}" update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
ensure_demo_locale
echo "install-deps: done"
