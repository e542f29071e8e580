#!/usr/bin/env bash
# Draws the README's pictures from the real programs: each window after a
# typical session, driven with the mouse under Xvfb, and the sheet it printed,
# taken from a private CUPS scheduler; and each window once more on a screen
# at 200 % and under a dark desktop palette. The places of the controls come
# from the running program (the tests' user driver prints them). Run it
# through `./setup.sh pictures`,
# which installs the tools and builds first; it needs root, as the scheduler's
# filters run as user lp.
#   docs/make-pictures.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$root/docs
work=$(mktemp -d)
xvfb=""
cups_pid=""
program_pid=""
program=""
ratio=1
palette=light
driver=$build/testing/libsheet-user-driver.so
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$cups_pid" ] && kill "$cups_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -screen 0 2200x1700x24 -nolisten tcp -displayfd 9 9>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

mkfifo "$work/cups-in"
"$build/bin/sheet-private-cups" sheet A4 <"$work/cups-in" >"$work/cups-out" &
cups_pid=$!
exec 8>"$work/cups-in"  # the scheduler lives while this stays open
for _ in $(seq 300); do grep -q '^OUTPUT=' "$work/cups-out" 2>/dev/null && break; sleep 0.1; done
CUPS_SERVER=$(sed -n 's/^CUPS_SERVER=//p' "$work/cups-out")
sheet_pdf=$(sed -n 's/^OUTPUT=//p' "$work/cups-out")
[ -n "$sheet_pdf" ] || { echo "the private scheduler did not start" >&2; exit 1; }
export CUPS_SERVER

# Where a control lies in the running window, X Y W H in logical pixels, as
# the user driver inside the program printed it.
place() {
  read -r X Y W H < <(sed -n "s/^place:$1=//p" "$work/$program.log")
  [ -n "$H" ] || { echo "$program shows no control $1" >&2; exit 1; }
}

# The screen's device pixel ratio that the next program starts with (the
# pointer moves in the window's logical pixels), and the desktop's palette.
pointer() { xdotool mousemove --window "$window" $(($1 * ratio)) $(($2 * ratio)); }

press() {  # a button
  place "$1"
  pointer $((X + W / 2)) $((Y + H / 2))
  xdotool click 1
  sleep 0.5
}

# Moves a slider by clicking its arrow buttons: positive steps up, negative down.
slide() {
  local steps=$2
  place "$1"
  if [ "$steps" -gt 0 ]; then pointer $((X + W - 6)) $((Y + H / 2)); else pointer $((X + 6)) $((Y + H / 2)); fi
  xdotool click --repeat "${steps#-}" --delay 40 1
  sleep 0.3
}

# A left-button drag on the designer canvas between two canvas points.
measure() {
  place Picture1
  local cx=$((X + 2 + 230)) cy=$((Y + 2 + 230))
  pointer $((cx + $1)) $((cy + $2))
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    pointer $((cx + $1 + ($3 - $1) * step / 8)) $((cy + $2 + ($4 - $2) * step / 8))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.3
}

print_sheet() {
  rm -f "$sheet_pdf"
  press Command4
  for _ in $(seq 1200); do
    if [ -s "$sheet_pdf" ] && [ -z "$(lpstat -o 2>/dev/null)" ] && pdfinfo "$sheet_pdf" >/dev/null 2>&1; then
      return
    fi
    sleep 0.25
  done
  echo "no sheet was printed" >&2
  exit 1
}

start() {  # a program, and the locale it starts under (the session's when none is given)
  program=$1
  local locale=${2:-${LANG:-C.UTF-8}}
  env -u LC_ALL -u LC_NUMERIC LANG="$locale" QT_SCALE_FACTOR=$ratio SHEET_PALETTE=$palette \
    SHEET_USER_ACTIONS= SHEET_PRINT_PLACES=1 SHEET_DRIVER_STAY=1 LD_PRELOAD="$driver" \
    "$build/bin/$1" >"$work/$1.log" 2>&1 &
  program_pid=$!
  window=$(xdotool search --sync --onlyvisible --classname "^$1\$" | head -1)
  for _ in $(seq 300); do grep -q '^place:' "$work/$1.log" && break; sleep 0.1; done
  sleep 1
}

take_window() {  # the picture's name
  sleep 1
  import -window "$window" "$out/$1.png"
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

finish() {
  take_window "$1-window"
  # The whole page small, beside a 35 mm square from its middle at 300 dpi.
  pdftoppm -r 36 -png -singlefile "$sheet_pdf" "$work/page"
  pdftoppm -r 300 -x 1033 -y 1547 -W 413 -H 413 -png -singlefile "$sheet_pdf" "$work/detail"
  convert "$work/page.png" -bordercolor '#888' -border 1 "$work/page.png"
  convert "$work/detail.png" -bordercolor '#888' -border 1 "$work/detail.png"
  convert -background white -gravity north "$work/page.png" -size 24x1 xc:white "$work/detail.png" +append \
    "$out/$1-sheet.png"
  echo "drew $1-window.png and $1-sheet.png"
}

sacculo_session() {
  press Command1
  slide HScroll2 -15
  measure -165 -20 165 -20
  press Command2
  slide HScroll7 -8
  slide HScroll8 -8
  slide HScroll9 20
  slide HScroll10 20
  slide HScroll11 157
}

ovitra_session() {
  press Command1
  slide HScroll1 -20
  slide HScroll5 10
  press Command2
  slide HScroll9 18
  slide HScroll10 18
}

anulet_session() {
  press Command1
  slide HScroll1 -40
  slide HScroll3 15
  measure -100 0 100 0
  press Command2
  slide HScroll7 -15
  slide HScroll8 -15
  slide HScroll9 15
  slide HScroll10 15
}

# Sacculo under a comma locale: its read-outs show the decimal comma.
locale_of() { [ "$1" = sacculo ] && echo de_DE.UTF-8 || echo "${LANG:-C.UTF-8}"; }

for name in sacculo ovitra anulet; do
  ratio=1 palette=light
  start $name "$(locale_of $name)"
  ${name}_session
  print_sheet
  finish $name

  # The same session on a screen at 200 %: the canvases drawn at the screen's resolution.
  ratio=2
  start $name "$(locale_of $name)"
  ${name}_session
  take_window $name-window-200

  # And under a dark desktop palette: the window keeps its own colours.
  ratio=1 palette=dark
  start $name "$(locale_of $name)"
  ${name}_session
  take_window $name-window-dark
  echo "drew $name-window-200.png and $name-window-dark.png"
done

# The scale check page of A4, and a check of a scan made from a saved sheet:
# a part of it at 150 dpi, turned 1.5 degrees, 0.3 % wider and 0.2 % lower,
# with noise, as a scanner might give it.
SOURCE_DATE_EPOCH=1798761600 "$build/bin/sacculo" --save-check-page "$work/check.pdf" --paper A4
pdftoppm -r 60 -gray -png -singlefile "$work/check.pdf" "$out/check-page"
"$build/bin/sacculo" --save-sheet "$work/grains.pdf" --seed 5000 --set da=3.14 --paper A4
pdftoppm -r 150 -gray -png -singlefile -x 100 -y 150 -W 800 -H 1000 "$work/grains.pdf" "$work/part"
convert -seed 1 "$work/part.png" -background white -rotate 1.5 -resize 100.3%x99.8% -gravity center -crop 640x840+0+0 \
  +repage -attenuate 0.4 +noise Gaussian -colorspace Gray -density 150 -units PixelsPerInch "$work/scan.png"
"$build/bin/sacculo" --check-scan "$work/scan.png" --record "$work/grains.csv" --picture "$work/checked.png" \
  | tee "$work/checked.txt"
convert "$work/checked.png" -colors 32 "PNG8:$out/scan-check.png"

# The same check in the window: the print button's menu, its last entry
# ("Check a scan of a printed sheet..."), the scan and the record typed into
# the file dialogs, and the dialog once the check has reported back.
ratio=1 palette=light
start sacculo
place Command4
pointer $((X + W / 2)) $((Y + H / 2))
xdotool click 3
sleep 0.7
xdotool key Up Return
sleep 1.5
xdotool type --delay 5 "$work/scan.png"
xdotool key Return
sleep 1.5
xdotool type --delay 5 "$work/grains.csv"
xdotool key Return
dialog=$(xdotool search --sync --onlyvisible --name "check of scan.png" | head -1)
sleep 3
import -window "$dialog" "$work/dialog.png"
convert "$work/dialog.png" -colors 64 "PNG8:$out/scan-check-dialog.png"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
echo "drew check-page.png, scan-check.png and scan-check-dialog.png"
