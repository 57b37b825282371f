#!/usr/bin/env bash
# Installs the arm64 packages into a Debian 12 arm64 minimal root and runs them there under
# qemu-aarch64: both programs start, and a whole dump by the installed msxdump from the
# installed msxdump-sim equals the simulated cartridge.
#
#   arm64_install_test.sh msxdump_*_arm64.deb msxdump-sim_*_arm64.deb
#
# The arm64 programs of the root run through a binfmt_misc handler registered in a
# binfmt_misc of its own, in a user namespace made for the test (Linux 6.7 and later give
# each user namespace that mounts one its own): nothing is registered for the machine,
# and the handler, the mounts and every process of the root end with the namespace. The
# root is made once (debootstrap's first stage here, its second stage in the namespace)
# and kept as a tar archive in MSXDUMP_ARM64_ROOT_CACHE (default
# /var/cache/msxdump/arm64-root); each run unpacks a fresh copy.
# Exit status: 0 passed, 1 failed, 77 skipped (the reason is printed).
set -uo pipefail

cache=${MSXDUMP_ARM64_ROOT_CACHE:-/var/cache/msxdump/arm64-root}
mirror=${MSXDUMP_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
handler=/usr/lib/binfmt.d/qemu-aarch64.conf

skip() { echo "arm64 install test SKIPPED: $*"; exit 77; }
fail() { echo "arm64 install test FAILED: $*"; exit 1; }

[[ $# -gt 0 ]] || { echo "usage: arm64_install_test.sh PACKAGE.deb..." >&2; exit 2; }
for deb in "$@"; do [[ -f "$deb" ]] || fail "no package $deb"; done
[[ $(id -u) -eq 0 ]] || skip "unpacking a root with its device nodes and mapping its users need root"
IFS=. read -r major minor _ <<<"$(uname -r)"
(( major > 6 || (major == 6 && minor >= 7) )) ||
  skip "Linux $(uname -r) has no binfmt_misc per user namespace (Linux 6.7 and later do); a handler for the whole machine would be needed"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps installs it)"
[[ -r $handler ]] || skip "$handler is missing (qemu-user-static installs it)"
registration=$(grep -v '^#' "$handler" | head -n 1)
[[ -c /dev/fuse ]] || skip "/dev/fuse is missing, so the simulated device cannot mount"

# in_namespace SCRIPT: runs the bash SCRIPT in a new user namespace that maps this
# machine's first 65536 users and groups to themselves, with its own mount and PID
# namespaces and its own binfmt_misc, where the aarch64 handler is registered.
in_namespace() {
  local sync pid
  sync=$(mktemp -u "${TMPDIR:-/tmp}/msxdump-arm64-sync.XXXXXX")
  mkfifo "$sync"
  REGISTRATION=$registration SYNC=$sync BODY=$1 unshare --user --mount --propagation private --pid --fork \
      --kill-child bash -c '
    read -r _ <"$SYNC"
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null || exit 76
    echo "$REGISTRATION" >/proc/sys/fs/binfmt_misc/register || exit 76
    eval "$BODY"' </dev/null &
  pid=$!
  # The map is written from outside once unshare has made the namespace.
  for _ in $(seq 500); do
    [[ $(readlink "/proc/$pid/ns/user") != "$(readlink /proc/self/ns/user)" ]] && break
    sleep 0.01
  done
  if ! { echo '0 0 65536' >"/proc/$pid/uid_map" && echo '0 0 65536' >"/proc/$pid/gid_map"; } 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    rm -f "$sync"
    skip "cannot map the users of a new user namespace"
  fi
  echo go >"$sync"
  rm -f "$sync"
  wait "$pid"
  local status=$?
  [[ $status -ne 76 ]] || skip "this kernel refuses a binfmt_misc of a user namespace's own"
  return $status
}

# The cached root, made under a lock so that two runs at once make it once.
mkdir -p "$cache"
tarball=$cache/$suite-arm64-minbase.tar
exec 9>"$cache/lock"
flock 9
if [[ ! -s $tarball ]]; then
  echo "Making a Debian 12 arm64 minimal root with debootstrap (kept in $tarball)"
  bare=$(mktemp -d "$cache/bare.XXXXXX")
  if ! debootstrap --foreign --arch=arm64 --variant=minbase "$suite" "$bare" "$mirror" \
      >"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$bare"
    skip "debootstrap could not fetch an arm64 root from $mirror (log: $cache/debootstrap.log)"
  fi
  # container=lxc: debootstrap then neither makes device nodes (the first stage made them)
  # nor tries mknod, which no user namespace may.
  if ! in_namespace "chroot '$bare' /usr/bin/env container=lxc /debootstrap/debootstrap --second-stage" \
      >>"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$bare"
    fail "debootstrap's second stage failed in the arm64 root (log: $cache/debootstrap.log)"
  fi
  tar -C "$bare" -cf "$tarball.new" . && mv "$tarball.new" "$tarball"
  rm -rf "$bare"
fi
flock -u 9

root=$(mktemp -d "${TMPDIR:-/var/tmp}/msxdump-arm64-root.XXXXXX")
trap 'rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$tarball" || fail "could not unpack $tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/debs"
cp "$@" "$root/tmp/debs/"

# What runs in the root: the install, then the programs and the dump.
cat >"$root/tmp/steps" <<'EOF'
set -uo pipefail
failures=0
check() {
  local name=$1
  shift
  if out=$("$@" 2>&1 </dev/null); then echo "ok   $name"; else echo "FAIL $name:"; sed 's/^/    /' <<<"$out"; failures=$((failures + 1)); fi
}
echo "Installing: $(cd /tmp/debs && echo *.deb)"
if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/debs/*.deb; } >/tmp/apt.log 2>&1; then
  tail -n 20 /tmp/apt.log
  echo "FAIL apt-get install of the arm64 packages"
  exit 1
fi
echo "ok   apt-get install of the arm64 packages (machine: $(uname -m), dpkg: $(dpkg --print-architecture))"
check "msxdump --version" sh -c 'msxdump --version | grep -q "^msxdump [0-9]"'
check "msxdump-info --version" sh -c 'msxdump-info --version | grep -q "^msxdump-info [0-9]"'
check "msxdump-sim --help" sh -c 'msxdump-sim --help | grep -q "^usage: msxdump-sim "'

# A whole dump: 2 MiB of random bytes as the cartridge, every bank different.
mkdir -p /tmp/media /tmp/work
head -c 2097152 /dev/urandom >/tmp/cartridge.rom
msxdump-sim /tmp/media --rom /tmp/cartridge.rom --write-through >/tmp/sim.log 2>&1 &
sim=$!
for _ in $(seq 600); do [[ -e /tmp/media/T-DRIVER.DMP ]] && break; sleep 0.05; done
dump() { cd /tmp/work && echo | MSXDUMP_DRIVES=E=/tmp/media msxdump && cmp /tmp/cartridge.rom msx_dump.rom; }
check "a whole dump of the installed msxdump-sim equals the cartridge" dump
kill -TERM "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
mountpoint -q /tmp/media && umount /tmp/media
exit $((failures > 0))
EOF

in_namespace "
  set -e
  mount -t proc proc '$root/proc'
  mount -t tmpfs -o mode=755,nosuid dev '$root/dev'
  for node in null zero full random urandom tty fuse; do
    touch '$root/dev/'\$node
    mount --bind /dev/\$node '$root/dev/'\$node
  done
  mkdir '$root/dev/pts' '$root/dev/shm'
  mount -t tmpfs -o mode=1777 shm '$root/dev/shm'
  ln -s /proc/self/fd '$root/dev/fd'
  set +e
  exec chroot '$root' /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 bash /tmp/steps
"
status=$?
[[ $status -eq 0 ]] || fail "the installed arm64 programs' checks"
echo "arm64 install test passed"
