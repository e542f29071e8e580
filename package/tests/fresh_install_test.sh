#!/usr/bin/env bash
# The package test of package_install_test.sh on a fresh minimal Debian 12,
# made with debootstrap from the Debian archive that this machine's apt
# sources name: apt-get must find every library the programs need from the
# package's dependencies alone.
#   fresh_install_test.sh <package folder> <probe> <work folder> <icon size>...
# Needs root and the archive; exits 77 (skipped) without them.
set -euo pipefail
out=$1 probe=$2 work=$3
shift 3
here=$(dirname "$0")
source "$here/debian_system.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: debootstrap and chroot need root"; exit 77; }
source=$(debian_source)
[ -n "$source" ] || { echo "skipped: this machine's apt sources name no Debian 12 archive"; exit 77; }
mkdir -p "$work"
system=$work/debian-12
remove_debian_system "$system"
trap 'remove_debian_system "$system"' EXIT
status=0
make_debian_system "$system" "$source" "$work/../debian-12-minbase.tar.gz" || status=$?
[ $status -eq 0 ] || exit $status
chroot "$system" apt-get update
SYSTEM_ROOT=$system bash "$here/package_install_test.sh" "$out" "$probe" "$@"
