#!/usr/bin/env bash
# The README's two commands on a fresh minimal Debian 12: debootstrap makes
# the system from the Debian archive that this machine's apt sources name
# (the base system is cached beside the work folder) and the checkout is copied
# in. Inside a chroot, `./setup.sh run sacculo` first installs what building and
# running the program needs and builds it and the kit alone, and its window
# shows (the probe plugin $3, which Qt loads into the program alone, sees it on
# the offscreen platform and ends the program): none of the test command's own packages is installed and no other
# program or test is built. Then `./setup.sh test` installs what its lists name, builds,
# and runs the tests that need each package of the lists: the programs' window,
# locale and Wayland tests, one program's print, paper and screen-reader tests (the others print
# through the same kit and packages), the print chains, and the checks, the tidy
# one on a file of the core, one of the windows and one test, since the tree
# itself is checked by the test command outside. A package missing from the lists
# makes it fail.
# The time each command takes is printed.
#   fresh_setup_test.sh <checkout> <work folder> <window probe plugin>
# Needs root and the archive; exits 77 (skipped) without them.
set -euo pipefail
checkout=$(realpath "$1") work=$2 probe=$3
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

fail() {
  echo "FAIL: $*"
  exit 1
}
mkdir -p "$system/root/probe-plugins/generic"
cp "$probe" "$system/root/probe-plugins/generic/"
mount_debian_system "$system"

# The packages that the user asked for, as apt marks them, before and after.
asked_before=$(chroot "$system" apt-mark showmanual | sort)
started=$SECONDS
report=$(chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
  QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/root/probe-plugins QT_QPA_GENERIC_PLUGINS=sheetwindowprobe \
  bash -c 'cd /root/lattice-sheets && timeout 3000 ./setup.sh run sacculo' 2>&1) ||
  fail "./setup.sh run sacculo ended with $?: $(tail -n 30 <<<"$report")"
run_seconds=$((SECONDS - started))
grep -q '^shown: Sacculo' <<<"$report" || fail "./setup.sh run sacculo showed no window: $(tail -n 30 <<<"$report")"
grep -E '^sacculo installed and built in [0-9]+ s' <<<"$report" || fail "./setup.sh run sacculo did not say how long it took"
asked_after=$(chroot "$system" apt-mark showmanual | sort)
asked=$(comm -13 <(echo "$asked_before") <(echo "$asked_after"))
# What the set-up names for the tests alone, read from its own lists.
eval "$(sed -n '/^run_packages=(/,/^)/p;/^test_packages=(/,/^)/p' "$copy/setup.sh")"
[ ${#test_packages[@]} -gt 0 ] || fail "setup.sh names no test packages"
for package in "${test_packages[@]}"; do
  if grep -qx "$package" <<<"$asked"; then fail "./setup.sh run sacculo installed the test package $package"; fi
done
for package in "${run_packages[@]}"; do
  if ! grep -qx "$package" <<<"$asked
$asked_before"; then fail "./setup.sh run sacculo did not install $package"; fi
done
built=$(ls "$copy/build/bin")
[ "$built" = sacculo ] || fail "./setup.sh run sacculo built more than the program: $(tr '\n' ' ' <<<"$built")"
echo "./setup.sh run sacculo on a fresh Debian 12: window shown after $run_seconds s, installing $(wc -l <<<"$asked") packages"

started=$SECONDS
chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
  SHEET_TESTS='window|sacculo_(print|paper|screen_reader)|print_chain|front_door|wayland|canvas_ratio|numbers|code_' \
  SHEET_TIDY_FILES='^(kit/core/numbers|kit/qt/canvas_widget|sacculo/tests/window_test)\.cpp$' SHEET_SANITIZER_RUN=no \
  bash -c 'cd /root/lattice-sheets && ./setup.sh test'
echo "./setup.sh test (the tests named above) on the same system after it: $((SECONDS - started)) s"

# Every test there ran whole: a skip would hide what a fresh machine lacks.
skips=$(grep -E '^SKIP   : |^\[  SKIPPED \] [^0-9]|^skipped: ' "$copy/build/Testing/Temporary/LastTest.log" || true)
if [ -n "$skips" ]; then
  printf 'FAIL: on the fresh system these were skipped:\n%s\n' "$skips"
  exit 1
fi
