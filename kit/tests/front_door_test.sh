#!/usr/bin/env bash
# Starts a real program binary as a desktop session does, under a locale,
# drives its window as a user does (the driver library) and compares its
# read-outs with the expected ones, written with a full stop, which stands for
# the locale's decimal separator.
#   front_door_test.sh <program> <driver library> <locale> <separator> <actions> <name=text>...
# The program gets a CUPS server that does not exist, so it never reaches a printer.
set -euo pipefail
program=$1 driver=$2 locale=$3 separator=$4 actions=$5
shift 5
locale -a | grep -qix "${locale/UTF-8/utf8}" || { echo "FAIL: the locale $locale is not installed (the set-up generates it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
env -u LC_ALL -u LC_NUMERIC -u LANGUAGE LANG="$locale" QT_QPA_PLATFORM=offscreen \
  CUPS_SERVER="$work/no-scheduler.sock" HOME="$work" XDG_RUNTIME_DIR="$work" \
  SHEET_USER_ACTIONS="$actions" LD_PRELOAD="$driver" \
  timeout 120 "$program" >"$work/out" 2>"$work/err" || status=$?
[ $status -eq 0 ] || { cat "$work/out" "$work/err"; echo "FAIL: $program ended with $status"; exit 1; }
failed=0
for expected in "$@"; do
  name=${expected%%=*}
  text=${expected#*=}
  text=${text//./$separator}
  actual=$(sed -n "s/^$name=//p" "$work/out")
  if [ "$actual" != "$text" ]; then
    echo "FAIL: $name shows \"$actual\", expected \"$text\" under $locale"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "ok: $program under $locale: $*"
exit $failed
