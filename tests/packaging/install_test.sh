#!/usr/bin/env bash
# Installs the msxdump packages into a fresh Debian 12 minimal root, as a user would on a
# machine with none of the build's libraries, and runs the installed programs there. The
# packages' dependencies alone must bring in everything the programs need to start.
#
#   install_test.sh PACKAGE.deb...
#
# The minimal root is made once with debootstrap and kept as a tar archive in
# MSXDUMP_ROOT_CACHE (default /var/cache/msxdump); each run unpacks a fresh copy.
# Exit status: 0 passed, 1 failed, 77 skipped (the reason is printed).
set -euo pipefail

cache_dir=${MSXDUMP_ROOT_CACHE:-/var/cache/msxdump}
mirror=${MSXDUMP_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm

skip() { echo "install test SKIPPED: $*"; exit 77; }
fail() { echo "install test FAILED: $*"; exit 1; }

[[ $# -gt 0 ]] || { echo "usage: install_test.sh PACKAGE.deb..." >&2; exit 2; }
for deb in "$@"; do [[ -f "$deb" ]] || fail "no package $deb"; done
[[ $(id -u) -eq 0 ]] || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps installs it)"

# The cached root: made under a lock, so that two runs at once make it only once.
mkdir -p "$cache_dir"
tarball=$cache_dir/$suite-minbase.tar
exec 9>"$cache_dir/lock"
flock 9
if [[ ! -s "$tarball" ]]; then
  echo "Making a Debian 12 minimal root with debootstrap (kept in $tarball)"
  fresh=$(mktemp -d "$cache_dir/root.XXXXXX")
  if ! debootstrap --variant=minbase "$suite" "$fresh" "$mirror" >"$cache_dir/debootstrap.log" 2>&1; then
    tail -n 5 "$cache_dir/debootstrap.log"
    rm -rf "$fresh"
    skip "debootstrap could not make the root from $mirror (log: $cache_dir/debootstrap.log)"
  fi
  tar -C "$fresh" -cf "$tarball.new" .
  mv "$tarball.new" "$tarball"
  rm -rf "$fresh"
fi
flock -u 9

root=$(mktemp -d "${TMPDIR:-/var/tmp}/msxdump-install.XXXXXX")
cleanup() {
  mountpoint -q "$root/proc" && umount -l "$root/proc"
  rm -rf "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" || skip "cannot mount /proc in the root"
mkdir -p "$root/tmp/debs"
cp "$@" "$root/tmp/debs/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "Installing: $(cd "$root/tmp/debs" && echo *.deb)"
in_root apt-get update -q >"$root/apt.log" 2>&1 || { tail -n 5 "$root/apt.log"; skip "apt-get update failed in the root"; }
# dpkg -i stops at the missing dependencies; apt-get -f install brings them in.
in_root sh -c 'dpkg -i /tmp/debs/*.deb' >>"$root/apt.log" 2>&1 || true
if ! in_root env DEBIAN_FRONTEND=noninteractive apt-get -f install -y -q --no-install-recommends \
    >>"$root/apt.log" 2>&1; then
  tail -n 20 "$root/apt.log"
  fail "apt-get -f install"
fi
for deb in "$@"; do
  name=$(dpkg-deb -f "$deb" Package)
  state=$(in_root dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
  [[ "$state" == "install ok installed" ]] || { tail -n 20 "$root/apt.log"; fail "$name is not installed ($state)"; }
done

failures=0
# expect NAME STATUS EXPECTED_OUTPUT COMMAND...: runs COMMAND in the root with no input and
# compares its status and its output (an extended regular expression on the whole text, in
# which ^ and $ are its start and end, and . matches a line end too).
expect() {
  local name=$1 want_status=$2 want_output=$3; shift 3
  local out status=0
  out=$(in_root "$@" </dev/null 2>&1) || status=$?
  if [[ $status -ne $want_status || ! "$out" =~ $want_output ]]; then
    echo "FAIL $name: status $status (want $want_status), output:"
    sed 's/^/    /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A small image of known content, and its sums computed here, outside the root.
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) & 0xFF for i in range(65536)))' \
  >"$root/tmp/small.rom"
crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$root/tmp/small.rom")
sha=$(sha1sum "$root/tmp/small.rom" | cut -d' ' -f1)
mkdir -p "$root/tmp/empty-drive" "$root/tmp/work"

expect "msxdump-info --help" 0 '^Usage: msxdump-info ' msxdump-info --help
expect "msxdump-info --version" 0 '^msxdump-info [0-9]' msxdump-info --version
# MAME's lists are only suggested: without them the report still prints, and says so.
expect "msxdump-info without MAME's lists" 0 "No MAME software list found.*SHA-1 +$sha" msxdump-info /tmp/small.rom
for deb in "$@"; do
  [[ $(dpkg-deb -f "$deb" Package) == msxdump ]] || continue
  if [[ "$(dpkg-deb -f "$deb" Suggests)" != *mame-data* || "$(dpkg-deb -f "$deb" Depends)" == *mame-data* ]]; then
    echo "FAIL msxdump suggests mame-data and does not depend on it"
    failures=$((failures + 1))
  else
    echo "ok   msxdump suggests mame-data and does not depend on it"
  fi
done
expect "msxdump-info on a 64 KiB image" 0 "Size +65536 bytes.*CRC-32 +$crc.*SHA-1 +$sha" \
  msxdump-info /tmp/small.rom
# Standard output says what it always said; standard error (after it) names the drive looked at.
expect "msxdump with no device" 1 $'^start dump\\.\nCan not open dump device\\.\nDrives looked at:\n  E: removable "empty-drive" at /tmp/empty-drive: no T-DRIVER\\.DMP in its root\nNone of them is the dump device: mount the device, or name its folder in MSXDUMP_DRIVES; `msxdump --list` shows what was looked at\\.$' sh -c 'cd /tmp/work && MSXDUMP_DRIVES=E=/tmp/empty-drive msxdump'
expect "msxdump --version" 0 '^msxdump [0-9]' msxdump --version
expect "msxdump-sim --help" 0 '^usage: msxdump-sim ' msxdump-sim --help
expect "msxdump-sim --version" 0 '^msxdump-sim [0-9]' msxdump-sim --version
# Completion in a fresh shell: bash-completion finds each program's file by its name.
cat >"$root/tmp/complete.sh" <<'EOF'
. /usr/share/bash-completion/bash_completion
__load_completion "$1" || { echo "no completion for $1"; exit 1; }
COMP_WORDS=("$1" "$2"); COMP_CWORD=1
$(complete -p "$1" | sed 's/.*-F \([^ ]*\) .*/\1/')
printf '%s\n' "${COMPREPLY[@]}"
EOF
if in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends bash-completion \
    >>"$root/apt.log" 2>&1; then
  expect "bash completes msxdump --ide" 0 '^--identify$' bash /tmp/complete.sh msxdump --ide
  expect "bash completes msxdump-info --loo" 0 '^--lookup$' bash /tmp/complete.sh msxdump-info --loo
  expect "bash completes msxdump-sim --unm" 0 '^--unmount-after$' bash /tmp/complete.sh msxdump-sim --unm
else
  tail -n 5 "$root/apt.log"
  echo "FAIL bash-completion could not be installed in the root"
  failures=$((failures + 1))
fi
written=$(find "$root/tmp/work" "$root/tmp/empty-drive" -mindepth 1)
[[ -z "$written" ]] || { echo "FAIL msxdump with no device wrote: $written"; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] || fail "$failures of the installed programs' checks"
echo "install test passed"
