#!/usr/bin/env bash
# Checks the Debian package in folder $1: its fields (version $2), that it holds
# exactly the three programs, their menu entries and their icons at the sizes
# $5..., that the entries validate, and that nothing in it comes from the source
# folder $3 or the build folder $4.
set -euo pipefail
out=$1 version=$2 source=$3 build=$4
shift 4
sizes=("$@")
programs=(anulet ovitra sacculo)
deb=$(ls "$out"/*.deb)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lattice-sheets ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"
depends=$(field Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcups2 libdeflate0 fonts-liberation2 hicolor-icon-theme; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done
grep -q -- '-dev$' <<<"$names" && fail "Depends names a development package"

expected=$( (
  for p in "${programs[@]}"; do
    echo "/usr/bin/$p"
    echo "/usr/share/applications/$p.desktop"
    echo "/usr/share/man/man1/$p.1.gz"
    echo "/usr/share/metainfo/org.example.latticesheets.$p.metainfo.xml"
    for s in "${sizes[@]}"; do echo "/usr/share/icons/hicolor/${s}x${s}/apps/$p.png"; done
  done
  echo "/usr/share/doc/lattice-sheets/copyright"
  echo "/usr/share/doc/lattice-sheets/changelog.gz"
  ) | sort)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort)
if [ "$expected" != "$actual" ]; then
  fail "the package's files differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") || true
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for p in "${programs[@]}"; do
  entry=$root/usr/share/applications/$p.desktop
  desktop-file-validate "$entry" || fail "$p.desktop does not validate"
  [ "$(sed -n 's/^Exec=//p' "$entry")" = "$p" ] || fail "$p.desktop does not start $p"
  [ "$(sed -n 's/^Icon=//p' "$entry")" = "$p" ] || fail "$p.desktop does not name icon $p"
  [ "$(sed -n 's/^Categories=//p' "$entry")" = "Graphics;Science;" ] || fail "$p.desktop has other categories"
  sed -n 's/^Comment=//p' "$entry" | grep -q . || fail "$p.desktop has no comment"
  for s in "${sizes[@]}"; do
    icon=$root/usr/share/icons/hicolor/${s}x${s}/apps/$p.png
    file -b "$icon" | grep -q "^PNG image data, $s x $s, 8-bit/color RGBA" || fail "$icon is $(file -b "$icon")"
  done
  binary=$root/usr/bin/$p
  [ -x "$binary" ] || fail "$p is not executable"
  readelf -d "$binary" | grep -Eq 'RPATH|RUNPATH' && fail "$p carries a library search path"
  readelf -S "$binary" | grep -q '\.debug_' && fail "$p is not stripped"
done
# Debian's own checks: lintian without an error or a warning, and each
# program's AppStream data valid.
if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  grep -E '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings"
  echo "lintian: ${report:-clean}"
else
  echo "lintian is not installed (package lintian): its check is left out"
  fail "no lintian"
fi
if command -v appstreamcli >/dev/null; then
  for p in "${programs[@]}"; do
    appstreamcli validate --no-net --explain "$root/usr/share/metainfo/org.example.latticesheets.$p.metainfo.xml" ||
      fail "the AppStream data of $p does not validate"
  done
else
  fail "appstreamcli is not installed (package appstream)"
fi
for folder in "$source" "$build"; do
  found=$(grep -rlF "$folder" "$root" || true)
  [ -z "$found" ] || fail "files name a folder of this machine's build: $found"
done

[ $failures -eq 0 ] || exit 1
echo "package holds $(wc -l <<<"$actual") files, as expected"
