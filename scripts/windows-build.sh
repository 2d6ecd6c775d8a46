#!/usr/bin/env bash
# Cross-builds the kiosk and price-lookup for 64-bit Windows with mingw-w64
# and the Qt for Windows from ../shared/toolchains, and packs the zip a shop
# unzips. Prints the zip's path last.
#   scripts/windows-build.sh [BUILD_DIR]     (default build-win)
# KIOSK_QT_MINGW_TARBALL names another Qt tarball; KIOSK_WINDOWS_CACHE the
# folder it is unpacked into once (default build-win-cache).
set -euo pipefail
repo=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$(readlink -m "${1:-$repo/build-win}")
cache=$(readlink -m "${KIOSK_WINDOWS_CACHE:-$repo/build-win-cache}")
tarball=${KIOSK_QT_MINGW_TARBALL:-$repo/../shared/toolchains/qt6-mingw/qt6-mingw-6.4.2.tar.xz}

if [[ ! -f $tarball ]]; then
  echo "windows-build: no Qt for Windows at $(readlink -m "$tarball")" >&2
  echo "windows-build: set KIOSK_QT_MINGW_TARBALL to its path, or KIOSK_SKIP_WINDOWS=1 to leave Windows out" >&2
  exit 1
fi
qt_name=$(basename "$tarball" .tar.xz)
qt=$cache/$qt_name
# Unpacked once; a tarball newer than the unpacked tree is unpacked again.
if [[ ! -f $qt/.unpacked || $tarball -nt $qt/.unpacked ]]; then
  echo "windows-build: unpacking $(basename "$tarball") into $cache"
  rm -rf "$qt"
  mkdir -p "$cache"
  tar -C "$cache" -xJf "$tarball"
  touch "$qt/.unpacked"
fi

echo "windows-build: configuring $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
echo "windows-build: building"
cmake --build "$build" -j"${KIOSK_BUILD_JOBS:-$(nproc)}"
