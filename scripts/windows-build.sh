#!/usr/bin/env bash
# Cross-builds the kiosk and price-lookup for 64-bit Windows with mingw-w64,
# the Qt for Windows and the Firebird client for Windows from
# ../shared/toolchains, and packs the zip a shop unzips and the installer
# (NSIS). Prints the zip's path last.
#   scripts/windows-build.sh [BUILD_DIR]     (default build-win)
# KIOSK_QT_MINGW_TARBALL and KIOSK_FBCLIENT_MINGW_TARBALL name other
# tarballs; KIOSK_WINDOWS_CACHE the folder they are unpacked into once
# (default build-win-cache).
set -euo pipefail
repo=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
build=$(readlink -m "${1:-$repo/build-win}")
cache=$(readlink -m "${KIOSK_WINDOWS_CACHE:-$repo/build-win-cache}")
toolchains=$repo/../shared/toolchains
qt_tarball=${KIOSK_QT_MINGW_TARBALL:-$toolchains/qt6-mingw/qt6-mingw-6.4.2.tar.xz}
fb_tarball=${KIOSK_FBCLIENT_MINGW_TARBALL:-$toolchains/firebird-mingw/firebird-client-mingw-3.0.11.tar.xz}

# Unpacks a tarball of one top folder into the cache once (again when the
# tarball is newer than the unpacked tree); sets `unpacked` to that folder.
unpack() { # $1: tarball, $2: what it is, $3: the variable naming it
  local tarball=$1
  if [[ ! -f $tarball ]]; then
    echo "windows-build: no $2 at $(readlink -m "$tarball")" >&2
    echo "windows-build: set $3 to its path, or KIOSK_SKIP_WINDOWS=1 to leave Windows out" >&2
    exit 1
  fi
  unpacked=$cache/$(basename "$tarball" .tar.xz)
  if [[ ! -f $unpacked/.unpacked || $tarball -nt $unpacked/.unpacked ]]; then
    echo "windows-build: unpacking $(basename "$tarball") into $cache"
    rm -rf "$unpacked"
    mkdir -p "$cache"
    tar -C "$cache" -xJf "$tarball"
    touch "$unpacked/.unpacked"
  fi
}
unpack "$qt_tarball" "Qt for Windows" KIOSK_QT_MINGW_TARBALL
qt=$unpacked
unpack "$fb_tarball" "Firebird client for Windows" KIOSK_FBCLIENT_MINGW_TARBALL
fbclient=$unpacked

echo "windows-build: configuring $build"
# The preset takes Qt's toolchain file and wine's prefix from these.
export KIOSK_WINDOWS_QT=$qt KIOSK_WINDOWS_CACHE=$cache
(cd "$repo" && cmake --preset windows -B "$build" -DKIOSK_FBCLIENT_KIT="$fbclient" \
  ${KIOSK_LINUX_BUILD:+-DKIOSK_LINUX_BUILD="$KIOSK_LINUX_BUILD"} >/dev/null)
echo "windows-build: building"
cmake --build "$build" -j"${KIOSK_BUILD_JOBS:-$(nproc)}"

# The zip: the two programs, the DLLs they load (followed through the DLLs'
# own imports, from Qt's and the compiler's folders; Windows' own are on
# every machine), the Qt plugins, the Firebird client in firebird\ (used
# when the shop has none of its own), the licences, and example settings
# in bin\.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=VelmarPriceChecker-$version-win64
stage=$build/zip/$name
rm -rf "$build/zip" && mkdir -p "$stage/platforms" "$stage/styles" "$stage/bin" \
  "$stage/firebird" "$stage/licences/firebird"
cp "$build/app/VelmarPriceChecker.exe" "$build/app/price-lookup.exe" "$build/app/price-checker-watch.exe" \
  "$stage/"
# Without zlib1.dll, which the client loads only for wire compression, which
# the kiosk never asks for.
cp "$fbclient/fbclient.dll" "$fbclient/firebird.msg" "$stage/firebird/"
cp "$fbclient"/doc/*.txt "$stage/licences/firebird/"
cp /usr/share/common-licenses/LGPL-3 "$stage/licences/Qt-LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/licences/GPL-3.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
dll_folders=("$qt/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
  /usr/x86_64-w64-mingw32/lib)
pending=("$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while [[ ${#pending[@]} -gt 0 ]]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    [[ -e $stage/$dll ]] && continue
    for folder in "${dll_folders[@]}"; do
      if [[ -f $folder/$dll ]]; then
        cp "$folder/$dll" "$stage/"
        pending+=("$stage/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# Debian's runtime DLLs carry their debugging data; a shop needs none of it.
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll \
  "$stage"/styles/*.dll
# The Linux examples with Windows paths and line ends, for Notepad.
for ini in config.ini dbConnection.ini; do
  sed -e 's|/var/lib/firebird/3.0/data/catalogue.fdb|C:\\Firebird\\data\\catalogue.fdb|' \
      -e 's|/var/lib/velmar-price-checker/catalogue-copy.fdb|C:\\ProgramData\\VelmarPriceChecker\\catalogue-copy.fdb|' \
      -e 's|^; price-snapshot, see velmar-price-snapshot.timer), and its|; price-snapshot on a Linux machine), and its|' \
      -e 's/$/\r/' "$repo/packaging/$ini" >"$stage/bin/$ini"
done
zip=$build/$name.zip
rm -f "$zip"
(cd "$build/zip" && cmake -E tar cf "$zip" --format=zip "$name")
echo "windows-build: $(du -k "$zip" | cut -f1) KiB, $(find "$stage" -type f | wc -l) files"
# The installer, from the same folder (packaging/windows/installer.nsi).
setup=$build/VelmarPriceChecker-$version-setup.exe
echo "windows-build: making the installer with makensis"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
  "$repo/packaging/windows/installer.nsi" >/dev/null
echo "windows-build: $(du -k "$setup" | cut -f1) KiB installer $setup"
echo "$zip"
