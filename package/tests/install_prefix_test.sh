#!/usr/bin/env bash
# `cmake --install` of the build folder $1 into a fresh prefix writes the three
# programs, their menu entries, icons (sizes $2...), man pages and AppStream
# data and the package's copyright and changelog there, and nothing
# anywhere else.
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=$( (
  for p in anulet ovitra sacculo; do
    echo "$prefix/bin/$p"
    echo "$prefix/share/applications/$p.desktop"
    echo "$prefix/share/man/man1/$p.1.gz"
    echo "$prefix/share/metainfo/org.example.latticesheets.$p.metainfo.xml"
    for s in "$@"; do echo "$prefix/share/icons/hicolor/${s}x${s}/apps/$p.png"; done
  done
  echo "$prefix/share/doc/lattice-sheets/copyright"
  echo "$prefix/share/doc/lattice-sheets/changelog.gz"
  ) | sort)
written=$(sort "$build/install_manifest.txt")
if [ "$written" != "$expected" ]; then
  echo "FAIL: the install wrote other files than expected:"
  diff <(echo "$expected") <(echo "$written") || true
  exit 1
fi
found=$(cd "$prefix" && find . -type f | sed "s|^\.|$prefix|" | sort)
[ "$found" = "$expected" ] || { echo "FAIL: the prefix holds other files than the install names"; exit 1; }
echo "installed $(wc -l <<<"$written") files, all under the prefix"
