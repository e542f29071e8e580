#!/usr/bin/env bash
# Installs the Debian package in folder $1 with apt-get, checks the menu
# entries, icons (sizes $3...) and that each installed program starts on the
# offscreen platform and shows its window (reported by the probe library $2),
# then removes the package and checks that nothing of it is left.
# Needs root; exits 77 (skipped) otherwise.
set -euo pipefail
out=$1 probe=$2
shift 2
sizes=("$@")
programs=(anulet ovitra sacculo)
deb=$(realpath "$(ls "$out"/*.deb)")
skip() { echo "skipped: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
package=$(dpkg-deb -f "$deb" Package)
installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; }
installed && skip "$package is installed on this machine already; the test leaves that install alone"

paths=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$')
new_paths=$(while read -r path; do [ -e "$path" ] || echo "$path"; done <<<"$paths")

home=$(mktemp -d)
trap 'installed && apt-get purge -y "$package" >/dev/null 2>&1; rm -rf "$home"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb"
installed || fail "$package is not installed after apt-get install"

for p in "${programs[@]}"; do
  entry=/usr/share/applications/$p.desktop
  [ -f "$entry" ] || { fail "no menu entry $entry"; continue; }
  desktop-file-validate "$entry" || fail "$entry does not validate"
  command=$(sed -n 's/^Exec=//p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ "$(env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c "command -v $command")" = "/usr/bin/$p" ] ||
    fail "$command of $entry is not the installed /usr/bin/$p"
  for s in "${sizes[@]}"; do
    [ -f "/usr/share/icons/hicolor/${s}x${s}/apps/$icon.png" ] || fail "no ${s}x${s} icon $icon"
  done
  report=$(cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
    LD_PRELOAD="$probe" timeout 60 "/usr/bin/$command" 2>&1) || fail "$command ended with $?: $report"
  echo "$p: $(tr '\n' ' ' <<<"$report")"
  grep -q "^shown: ." <<<"$report" || fail "$command showed no window"
  grep -qx "size: 998x733" <<<"$report" || fail "the window of $command is not the program's 998 x 733 form"
  grep -qx "icon: $icon" <<<"$report" || fail "the window of $command has not the installed icon $icon"
done

DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package"
installed && fail "$package is still installed after apt-get purge"
dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package"
left=$(while read -r path; do [ -e "$path" ] && echo "$path"; done <<<"$new_paths" || true)
[ -z "$left" ] || fail "left behind after removal: $left"

[ $failures -eq 0 ] || exit 1
echo "installed, started and removed cleanly"
