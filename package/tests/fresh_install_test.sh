#!/usr/bin/env bash
# The package test of package_install_test.sh on a fresh minimal Debian 12,
# made with debootstrap from the Debian mirror: apt-get must find every
# library the programs need from the package's dependencies alone.
#   fresh_install_test.sh <package folder> <probe> <work folder> <icon size>...
# Needs root and the mirror; exits 77 (skipped) without them.
set -euo pipefail
out=$1 probe=$2 work=$3
shift 3
[ "$(id -u)" -eq 0 ] || { echo "skipped: debootstrap and chroot need root"; exit 77; }
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
system=$work/debian-12
rm -rf "$system"
trap 'rm -rf "$system"' EXIT
mkdir -p "$work"
if ! debootstrap --variant=minbase bookworm "$system" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -5 "$work/debootstrap.log"
  grep -Eq 'Failed getting release file|Temporary failure resolving|Could not resolve|Connection refused|unable to fetch' \
    "$work/debootstrap.log" && { echo "skipped: the Debian mirror $mirror cannot be reached"; exit 77; }
  echo "FAIL: debootstrap did not make a Debian 12 system"
  exit 1
fi
cp /etc/resolv.conf "$system/etc/resolv.conf" 2>/dev/null || true
chroot "$system" apt-get update
SYSTEM_ROOT=$system bash "$(dirname "$0")/package_install_test.sh" "$out" "$probe" "$@"
