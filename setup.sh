#!/usr/bin/env bash
# Set-up, build and run on Debian 12.
#   ./setup.sh run sacculo|ovitra|anulet   install what building and running it needs, build it
#                                          and the kit, start it
#   ./setup.sh test                        install what is missing, build, run every test
#                                          (SHEET_TESTS=<regex> and SHEET_SANITIZER_RUN=no narrow it)
#   ./setup.sh package                     install what is missing, build, make the Debian package
#   ./setup.sh pictures                    install what is missing, build, redraw the README's pictures
set -euo pipefail
cd "$(dirname "$0")"

# What building and running a program needs: the compiler, Qt, CUPS's client
# library, the page writer's compression, the windows' font, Qt's Wayland platform
# and its readers of TIFF scans.
run_packages=(
  g++ cmake make qt6-base-dev qt6-base-dev-tools libgl-dev qt6-wayland
  zlib1g-dev libdeflate-dev libcups2-dev fonts-liberation2 qt6-image-formats-plugins
)

# What the tests need besides: the code checks, GoogleTest, Qt's private
# headers, a Wayland compositor, private CUPS schedulers with their filters and
# printer drivers, page readers, locales, the package tools, fresh Debian 12
# systems, and the accessibility bus read as a screen reader reads it on a
# virtual X display.
test_packages=(
  clang-format clang-tidy qt6-base-private-dev libgtest-dev weston
  cups cups-daemon cups-client cups-filters cups-filters-core-drivers cups-ipp-utils dbus-daemon
  printer-driver-brlaser
  poppler-utils mupdf-tools fonts-dejavu-core locales
  python3 python3-pandas
  dpkg-dev file desktop-file-utils hicolor-icon-theme debootstrap lintian appstream
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xvfb xdotool
)

# What docs/make-pictures.sh drives the programs and takes pictures with.
picture_tools=(xvfb xdotool imagemagick)

# Installs those of the packages named that are not installed yet.
install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The locales that the tests start the programs under: two with a decimal comma, one with a point.
test_locales=(de_DE.UTF-8 fr_FR.UTF-8 en_US.UTF-8)

generate_locales() {
  local missing=()
  for name in "${test_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${name/UTF-8/utf8}" || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  for name in "${missing[@]}"; do
    "${sudo[@]}" sed -i "s/^# *\(${name} UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${name} UTF-8" /etc/locale.gen || echo "${name} UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo[@]}" locale-gen
}

# Builds everything in folder $1, with the tests unless SHEET_BUILD_TESTS=OFF follows.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHEET_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j "$(nproc)"
}

# Runs the tests of one build. It names why each skipped test function or
# test was skipped, and when some fail, it ends with the checks that failed
# and where, which a long output would otherwise bury.
run_tests() {
  local dir=$1 status=0
  shift
  ctest --test-dir "$dir" --output-on-failure "$@" || status=$?
  skipped_checks "$dir/Testing/Temporary/LastTest.log"
  [ $status -ne 0 ] || return 0
  echo "The checks that failed in $dir:" >&2
  grep -E '^(FAIL!  :|   Loc: )|^\[  FAILED  \] |: Failure$' "$dir/Testing/Temporary/LastTest.log" >&2 || true
  return 1
}

# The skips in a ctest log, each after the test it is in: a Qt Test
# function's reason, a GoogleTest case, a script's "skipped: <reason>".
skipped_checks() {
  local skips
  [ -f "$1" ] || return 0
  skips=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
               /^SKIP   : |^\[  SKIPPED \] [^0-9]|^skipped: / { print test ": " $0 }' "$1")
  [ -z "$skips" ] || printf 'Skipped, and why:\n%s\n' "$skips"
}

case "${1:-}" in
  run)
    program=${2:-}
    case "$program" in sacculo|ovitra|anulet) ;; *) echo "usage: $0 run sacculo|ovitra|anulet" >&2; exit 2 ;; esac
    started=$SECONDS
    install_missing "${run_packages[@]}"
    # A build folder made by the test command keeps its tests configured (their
    # packages are there); a new one is made without them.
    tests=()
    [ -f build/CMakeCache.txt ] || tests=(-DSHEET_BUILD_TESTS=OFF)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}"
    cmake --build build -j "$(nproc)" --target "$program"
    echo "$program installed and built in $((SECONDS - started)) s; starting it."
    exec "build/bin/$program"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    generate_locales
    build build
    # SHEET_TESTS (a ctest regular expression) narrows the tests that run;
    # SHEET_SANITIZER_RUN=no leaves out the second run.
    tests=()
    [ -n "${SHEET_TESTS:-}" ] && tests=(-R "$SHEET_TESTS")
    # Most of the time the tests wait for schedulers, printers and windows and
    # the processors idle: the tidy check and the sanitizer build use that time,
    # at the lowest priority, so that the tests run as they would alone.
    tidy=
    if [ -z "${SHEET_TESTS:-}" ] || [[ code_tidy =~ $SHEET_TESTS ]]; then
      nice -n 19 bash checks/code_check.sh tidy . build >build/code-tidy.log 2>&1 &
      tidy=$!
      tests+=(-E '^code_tidy$')
    fi
    sanitizer_build=
    if [ "${SHEET_SANITIZER_RUN:-yes}" != no ]; then
      # Everything again under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer.
      (renice -n 19 -p "$BASHPID" >/dev/null && build build-sanitize -DSHEET_SANITIZE=ON) >build/sanitizer-build.log 2>&1 &
      sanitizer_build=$!
    fi
    status=0
    run_tests build "${tests[@]}" || status=1
    if [ -n "$tidy" ]; then
      if wait "$tidy"; then
        tail -n 1 build/code-tidy.log
      else
        cat build/code-tidy.log >&2
        echo "The tidy check failed: its findings are above (and in build/code-tidy.log)." >&2
        status=1
      fi
    fi
    if [ -n "$sanitizer_build" ]; then
      if ! wait "$sanitizer_build"; then
        tail -n 40 build/sanitizer-build.log >&2
        echo "The sanitizer build failed: the end of its log is above (all of it in build/sanitizer-build.log)." >&2
        exit 1
      fi
      [ $status -eq 0 ] || exit $status
      echo "The sanitizer build is done (its log is in build/sanitizer-build.log)."
      run_tests build-sanitize "${tests[@]}"
    fi
    exit $status
    ;;
  package)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build build
    rm -rf build/package/deb
    cpack --config build/CPackConfig.cmake -B build/package/deb
    ls build/package/deb/*.deb
    ;;
  pictures)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${picture_tools[@]}"
    generate_locales
    build build
    docs/make-pictures.sh build
    ;;
  *)
    echo "usage: $0 run sacculo|ovitra|anulet | $0 test | $0 package | $0 pictures" >&2
    exit 2
    ;;
esac
