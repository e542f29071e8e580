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
source "$here/../../testing/debian_system.sh"
system=$work/debian-12
fresh_debian_system "$system" "$work/../debian-12-minbase.tar.gz"
trap 'remove_debian_system "$system"' EXIT
chroot "$system" apt-get update
SYSTEM_ROOT=$system bash "$here/package_install_test.sh" "$out" "$probe" "$@"
