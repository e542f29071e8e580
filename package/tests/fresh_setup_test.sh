#!/usr/bin/env bash
# The README's test command on a fresh minimal Debian 12: debootstrap makes
# the system from the Debian archive that this machine's apt sources name
# (the base system is cached beside the work folder), the checkout is copied in,
# and inside a chroot `./setup.sh test` installs what its lists name, builds,
# and runs the tests that need each package of the lists: the programs' window,
# locale and Wayland tests, one program's print and paper tests (the others print
# through the same kit and packages), the print chains, and the checks, the tidy
# one on a file of the core, one of the windows and one test, since the tree
# itself is checked by the test command outside. A package missing from the lists
# makes it fail.
#   fresh_setup_test.sh <checkout> <work folder>
# Needs root and the archive; exits 77 (skipped) without them.
set -euo pipefail
checkout=$(realpath "$1") work=$2
here=$(dirname "$0")
source "$here/../../testing/debian_system.sh"
system=$work/debian-12
fresh_debian_system "$system" "$work/../debian-12-minbase.tar.gz"
trap 'remove_debian_system "$system"' EXIT

# The checkout's files as they are now, without any build.
copy=$system/root/lattice-sheets
mkdir -p "$copy"
if git -C "$checkout" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$checkout" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -C "$copy" -xf -
else
  tar -C "$checkout" --exclude='./build*' -cf - . | tar -C "$copy" -xf -
fi

mount_debian_system "$system"
chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
  SHEET_TESTS='window|sacculo_(print|paper)|print_chain|front_door|wayland|canvas_ratio|numbers|code_' \
  SHEET_TIDY_FILES='^(kit/core/numbers|kit/qt/canvas_widget|sacculo/tests/window_test)\.cpp$' SHEET_SANITIZER_RUN=no \
  bash -c 'cd /root/lattice-sheets && ./setup.sh test'

# Every test there ran whole: a skip would hide what a fresh machine lacks.
skips=$(grep -E '^SKIP   : |^\[  SKIPPED \] [^0-9]|^skipped: ' "$copy/build/Testing/Temporary/LastTest.log" || true)
if [ -n "$skips" ]; then
  printf 'FAIL: on the fresh system these were skipped:\n%s\n' "$skips"
  exit 1
fi
