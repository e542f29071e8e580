# Shell functions of the tests that need a fresh minimal Debian 12: sourced.

# The Debian archive that this machine's own apt sources name for bookworm
# (deb822 .sources files or one-line sources.list entries); empty when none does.
debian_source() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; suites = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
        }
        if (suites ~ /(^| )bookworm( |$)/ && uris != "") { split(uris, u, " "); print u[1]; exit }
      }' "$file"
  done | head -n 1 | grep . && return
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -E 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
  done | head -n 1
}

# Makes a fresh minimal Debian 12 in folder $1 from the archive $2, unpacking
# the cached base system $3 when there is one, else making it with
# debootstrap and caching it there. Prints why and returns 77 when the
# archive cannot be reached.
make_debian_system() {
  local system=$1 source=$2 cache=$3 log
  log=$(mktemp)
  mkdir -p "$system"
  if [ ! -s "$cache" ]; then
    if ! debootstrap --variant=minbase bookworm "$system" "$source" >"$log" 2>&1; then
      tail -5 "$log"
      if grep -Eq 'Failed getting release file|Temporary failure resolving|Could not resolve|Connection refused|unable to fetch' "$log"; then
        echo "skipped: the Debian archive $source cannot be reached"
        rm -f "$log"
        return 77
      fi
      echo "FAIL: debootstrap did not make a Debian 12 system"
      rm -f "$log"
      return 1
    fi
    tar -C "$system" -czf "$cache.part" . && mv "$cache.part" "$cache"
  else
    tar -C "$system" -xzf "$cache"
  fi
  rm -f "$log"
  cp /etc/resolv.conf "$system/etc/resolv.conf" 2>/dev/null || true
}

# Mounts /proc, /sys and /dev into the system folder $1, for programs that
# need them there (a scheduler, mount, locale-gen). The folder is bound onto
# itself first, so that the chroot's / is a mount point as a machine's is: a
# program that makes a mount namespace of its own with private mounts (the
# password server of the print tests) changes the propagation of /, which
# only a mount point has.
mount_debian_system() {
  local system=$1
  mount --bind "$system" "$system"
  mount --make-private "$system"
  mount -t proc proc "$system/proc"
  mount -t sysfs sysfs "$system/sys"
  mount --rbind /dev "$system/dev"
  mount --make-rslave "$system/dev"
}

# Unmounts everything under the system folder $1, then removes it, never
# crossing into a file system that is still mounted there.
remove_debian_system() {
  local system=$1 point
  [ -d "$system" ] || return 0
  # The mounts at the folder itself and under it, the deepest first.
  mounts_of_system() { findmnt -rn -o TARGET | awk -v s="$system" '$0 == s || index($0, s "/") == 1' | sort -r; }
  for _ in 1 2 3; do
    mounts_of_system | while read -r point; do
      umount -l "$point" 2>/dev/null || true
    done
    [ -n "$(mounts_of_system)" ] || break
    sleep 1
  done
  if [ -n "$(mounts_of_system)" ]; then
    echo "FAIL: $system still has mounts; it is left in place"
    return 1
  fi
  rm -rf --one-file-system "$system"
}

# A fresh minimal Debian 12 in folder $1 (the base system cached in $2), for a
# test run as root; ends the test as skipped (77) without root or without an
# archive it can reach, and as failed when the system cannot be made.
fresh_debian_system() {
  local system=$1 cache=$2 source status=0
  [ "$(id -u)" -eq 0 ] || { echo "skipped: debootstrap, chroot and mount need root"; exit 77; }
  source=$(debian_source)
  [ -n "$source" ] || { echo "skipped: this machine's apt sources name no Debian 12 archive"; exit 77; }
  mkdir -p "$(dirname "$system")"
  remove_debian_system "$system"
  make_debian_system "$system" "$source" "$cache" || status=$?
  [ $status -eq 0 ] || { remove_debian_system "$system"; exit $status; }
}
