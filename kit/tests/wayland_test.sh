#!/usr/bin/env bash
# Starts a real program binary natively under a Wayland compositor of its own
# (weston, headless, in a private runtime folder) and checks that its window
# appears there under the program's app id, with its icon.
#   wayland_test.sh <program> <driver library> <app id>
set -euo pipefail
program=$1 driver=$2 app_id=$3
command -v weston >/dev/null || { echo "SKIP: weston is not installed (package weston), no Wayland compositor to start"; exit 0; }
work=$(mktemp -d)
chmod 700 "$work"
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
socket=sheet-wayland-$$
XDG_RUNTIME_DIR="$work" weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$work/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -S "$work/$socket" ] || { cat "$work/weston.log"; echo "FAIL: weston did not open its socket"; exit 1; }

status=0
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
  WAYLAND_DEBUG=client CUPS_SERVER="$work/no-scheduler.sock" HOME="$work" \
  SHEET_USER_ACTIONS="" LD_PRELOAD="$driver" \
  timeout 60 "$program" >"$work/out" 2>"$work/protocol" || status=$?
if [ $status -ne 0 ]; then
  grep -v '^\[' "$work/protocol" || true
  cat "$work/out"
  echo "FAIL: $program ended with $status under Wayland"
  exit 1
fi
failed=0
check() { grep -q "$2" "$work/$1" || { echo "FAIL: $3"; failed=1; }; }
check out '^platform=wayland$' "the program did not run on Qt's Wayland platform"
check out '^windowIcon=present$' "the window has no icon"
check protocol "xdg_toplevel@[0-9]*\.set_app_id(\"$app_id\")" "the window did not give the app id $app_id"
check protocol 'xdg_toplevel@[0-9]*\.configure(' "the compositor did not configure the window"
[ $failed -eq 0 ] && echo "ok: $program shows its window under Wayland as $app_id ($(sed -n 's/^clientArea=//p' "$work/out"))"
exit $failed
