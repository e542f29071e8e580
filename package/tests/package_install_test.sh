#!/usr/bin/env bash
# Installs the Debian package in folder $1 with apt-get, checks the menu
# entries, icons (sizes $3...) and that each installed program starts on the
# offscreen platform and shows its window (reported by the probe library $2),
# then removes the package and checks that nothing of it is left.
# With SYSTEM_ROOT set, all of it happens inside that system folder (chroot),
# a fresh system: there the package is installed as a user's apt-get installs
# it, with what it recommends, and each program also starts natively under a
# Wayland compositor (weston, headless) and must show its window there under
# its app id.
# Needs root; exits 77 (skipped) otherwise.
set -euo pipefail
out=$1 probe=$2
shift 2
sizes=("$@")
programs=(anulet ovitra sacculo)
system=${SYSTEM_ROOT:-}
skip() { echo "skipped: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
inside() { if [ -n "$system" ]; then chroot "$system" "$@"; else "$@"; fi; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
deb=$(realpath "$(ls "$out"/*.deb)")
package=$(dpkg-deb -f "$deb" Package)
installed() { inside dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; }
installed && skip "$package is installed on this machine already; the test leaves that install alone"

# The package and the probe, where the system sees them.
carried=$(mktemp -d "$system/tmp/package-test-XXXXXX")
cp "$deb" "$probe" "$carried/"
deb_inside=${carried#"$system"}/${deb##*/}
probe_inside=${carried#"$system"}/${probe##*/}
mkdir "$carried/home"
trap 'installed && inside apt-get purge -y "$package" >/dev/null 2>&1; rm -rf "$carried"' EXIT

paths=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$')
new_paths=$(while read -r path; do [ -e "$system$path" ] || echo "$path"; done <<<"$paths")

if [ -n "$system" ]; then
  # No service of a package starts inside the system folder.
  printf '#!/bin/sh\nexit 101\n' >"$system/usr/sbin/policy-rc.d"
  chmod 755 "$system/usr/sbin/policy-rc.d"
  inside env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb_inside"
  # The compositor of a Wayland desktop, which the package does not bring.
  inside env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends weston
else
  inside env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb_inside"
fi
installed || fail "$package is not installed after apt-get install"

# Starts program $1 under a headless weston inside the system and checks that
# its window shows there natively, under app id $1.
check_wayland() {
  local p=$1 runtime socket=sheet-wayland weston_pid report
  runtime=$(mktemp -d "$carried/runtime-XXXXXX")
  chmod 700 "$runtime"
  inside env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="${runtime#"$system"}" timeout 120 \
    weston --backend=headless-backend.so --use-pixman --socket=$socket --idle-time=0 >"$runtime.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do [ -S "$runtime/$socket" ] && break; sleep 0.1; done
  if [ ! -S "$runtime/$socket" ]; then
    cat "$runtime.log"
    fail "weston did not start inside the fresh system"
  else
    report=$(inside env -i PATH=/usr/bin:/bin HOME="${carried#"$system"}/home" XDG_RUNTIME_DIR="${runtime#"$system"}" \
      WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client CUPS_SERVER=/nonexistent/cups.sock \
      LD_PRELOAD="$probe_inside" timeout 60 "/usr/bin/$p" 2>&1) || fail "$p ended with $? under Wayland: $(grep -v '^\[' <<<"$report")"
    echo "$p under Wayland: $(grep -v '^\[' <<<"$report" | tr '\n' ' ')"
    grep -qx "platform: wayland" <<<"$report" || fail "$p did not run on Qt's Wayland platform"
    grep -q "xdg_toplevel@[0-9]*\.set_app_id(\"$p\")" <<<"$report" || fail "the window of $p did not give the app id $p"
    grep -qx "size: 998x733" <<<"$report" || fail "the window of $p under Wayland is not the 998 x 733 form"
  fi
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
}

for p in "${programs[@]}"; do
  entry=/usr/share/applications/$p.desktop
  [ -f "$system$entry" ] || { fail "no menu entry $entry"; continue; }
  desktop-file-validate "$system$entry" || fail "$entry does not validate"
  command=$(sed -n 's/^Exec=//p' "$system$entry")
  icon=$(sed -n 's/^Icon=//p' "$system$entry")
  [ "$(inside env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c "command -v $command")" = "/usr/bin/$p" ] ||
    fail "$command of $entry is not the installed /usr/bin/$p"
  for s in "${sizes[@]}"; do
    [ -f "$system/usr/share/icons/hicolor/${s}x${s}/apps/$icon.png" ] || fail "no ${s}x${s} icon $icon"
  done
  page=/usr/share/man/man1/$p.1.gz
  zcat "$system$page" 2>/dev/null | grep -q "^\.SH PRINTING" || fail "no man page $page"
  if command -v man >/dev/null && [ -z "${SYSTEM_ROOT:-}" ]; then
    man "$p" 2>/dev/null | grep -q "default printer" || fail "man $p does not show its page"
  fi
  # A CUPS server that does not exist: the programs never reach the machine's printers.
  report=$(inside env -i PATH=/usr/bin:/bin HOME="${carried#"$system"}/home" QT_QPA_PLATFORM=offscreen \
    CUPS_SERVER=/nonexistent/cups.sock \
    LD_PRELOAD="$probe_inside" timeout 60 "/usr/bin/$command" 2>&1) || fail "$command ended with $?: $report"
  echo "$p: $(tr '\n' ' ' <<<"$report")"
  grep -q "^shown: ." <<<"$report" || fail "$command showed no window"
  grep -qx "size: 998x733" <<<"$report" || fail "the window of $command is not the program's 998 x 733 form"
  grep -qx "icon: $icon" <<<"$report" || fail "the window of $command has not the installed icon $icon"
  if [ -n "$system" ]; then check_wayland "$p"; fi
done

inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package"
installed && fail "$package is still installed after apt-get purge"
inside dpkg-query -W "$package" >/dev/null 2>&1 && fail "dpkg still knows $package"
# What the package brought must be gone, unless a package it pulled in owns it.
left=$(while read -r path; do
  [ -e "$system$path" ] && ! inside dpkg-query -S "$path" >/dev/null 2>&1 && echo "$path"
done <<<"$new_paths" || true)
[ -z "$left" ] || fail "left behind after removal: $left"

[ $failures -eq 0 ] || exit 1
echo "installed, started and removed cleanly"
