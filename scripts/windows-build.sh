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
# The preset takes Qt's toolchain file and wine's prefix from these.
export KIOSK_WINDOWS_QT=$qt KIOSK_WINDOWS_CACHE=$cache
(cd "$repo" && cmake --preset windows -B "$build" >/dev/null)
echo "windows-build: building"
cmake --build "$build" -j"${KIOSK_BUILD_JOBS:-$(nproc)}"

# The zip: the two programs, the DLLs they load (followed through the DLLs'
# own imports, from Qt's and the compiler's folders; Windows' own are on
# every machine), the Qt plugins, and example settings in bin\.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=VelmarPriceChecker-$version-win64
stage=$build/zip/$name
rm -rf "$build/zip" && mkdir -p "$stage/platforms" "$stage/styles" "$stage/bin"
cp "$build/app/VelmarPriceChecker.exe" "$build/app/price-lookup.exe" "$stage/"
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
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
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
echo "$zip"
