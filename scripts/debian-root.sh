#!/usr/bin/env bash
# Prints the path of a tarball holding a clean Debian 12 root (debootstrap,
# minbase), made once from the archive this machine's apt uses and kept in
# DEBIAN_ROOT_CACHE (default /var/cache/velmar-price-checker-tests) for later
# runs. Runs as root.
set -euo pipefail
cache=${DEBIAN_ROOT_CACHE:-/var/cache/velmar-price-checker-tests}
tarball=$cache/bookworm-minbase.tar.gz
if [[ -s $tarball ]]; then
  echo "$tarball"
  exit 0
fi

# The first Debian archive of apt's sources (deb822 or one-line form).
mirror=$(
  {
    sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
    sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\)[[:space:]]\+bookworm[[:space:]].*/\2/p' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
  } | grep -v -- '-security' | grep '/debian/\?$' | head -n 1
) || true
mirror=${mirror:-http://deb.debian.org/debian}

mkdir -p "$cache"
work=$(mktemp -d "$cache/root.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "debian-root: debootstrap bookworm from $mirror (once; kept in $cache)" >&2
debootstrap --variant=minbase bookworm "$work/root" "$mirror" >"$work/log" 2>&1 ||
  { tail -n 20 "$work/log" >&2; exit 1; }
tar -C "$work/root" -czf "$work/root.tar.gz" .
mv "$work/root.tar.gz" "$tarball"
echo "$tarball"
