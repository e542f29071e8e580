#!/usr/bin/env bash
# Sacculo as a screen reader meets it: a virtual X display, a session bus with
# the accessibility bus of at-spi2-core on it, a private CUPS scheduler with a
# default A4 queue, and the real program with Qt's AT-SPI bridge switched on
# (as a desktop does for a screen reader); screen_reader_test.py then reads
# and drives the window through the accessibility bus alone.
#   screen_reader_test.sh <sacculo> <sheet-private-cups> <screen_reader_test.py>
# Needs root for the scheduler; exits 77 (skipped) without it.
set -euo pipefail
program=$1 private_cups=$2 reader=$3
[ "$(id -u)" -eq 0 ] || { echo "skipped: the private CUPS scheduler needs root"; exit 77; }
for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (the set-up's test list installs it)"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The display, at the first number free when it starts.
exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
display=:$(head -n 1 "$work/display")

mkfifo "$work/cups-in"
"$private_cups" sheet A4 <"$work/cups-in" >"$work/cups-out" 2>"$work/cups-err" &
pids+=($!)
exec 8>"$work/cups-in"  # the scheduler lives while this stays open
for _ in $(seq 300); do grep -q '^OUTPUT=' "$work/cups-out" 2>/dev/null && break; sleep 0.1; done
cups_server=$(sed -n 's/^CUPS_SERVER=//p' "$work/cups-out")
[ -n "$cups_server" ] || { cat "$work/cups-err"; echo "FAIL: the private scheduler did not start"; exit 1; }

home=$work/home
mkdir -p "$home/Documents"
session=$(cat <<'SESSION'
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
"$PROGRAM" >"$WORK/program.log" 2>&1 &
program=$!
status=0
timeout 300 /usr/bin/python3 "$READER" "$HOME" || status=$?
kill "$program" "$launcher" 2>/dev/null || true
exit $status
SESSION
)
status=0
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" XDG_RUNTIME_DIR="$work" LANG=C.UTF-8 \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  CUPS_SERVER="$cups_server" PROGRAM="$program" READER="$reader" WORK="$work" \
  dbus-run-session -- bash -c "$session" || status=$?
if [ $status -ne 0 ]; then
  echo "The program's output:"
  grep -v 'XDG_RUNTIME_DIR' "$work/program.log" | tail -n 20 || true
  exit 1
fi
