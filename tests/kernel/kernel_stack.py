#!/usr/bin/env python3
"""The dump on a real kernel: msxdump runs in a Debian guest under qemu (TCG, no KVM)
against the dump device modelled at the block level (block_device.py), reached as a USB
stick through qemu-xhci and usb-storage and mounted by the kernel's vfat driver.

What the file-level simulator cannot show, this does: that every command is written back
to the device before the read that depends on it, and that every read goes to the device
rather than to the page cache. Each scenario is judged from the device's own log and
from the image that msxdump saved; two broken clients (no flush, no cache bypass) must be
caught by the same judgement.

Exit status 0 when everything held, 1 on a failure, 77 when the test cannot run here
(the reason is printed).
"""

import argparse
import collections
import ctypes
import io
import lzma
import os
import random
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import block_device as bd  # noqa: E402

SKIP = 77
PR_SET_PDEATHSIG = 1
FIRMWARE_ID = b"BLOCKDEV FW 1.0"
KERNEL_PACKAGE = "linux-image-amd64"
MODULES = ["xhci-pci", "usb-storage", "sd_mod", "vfat", "nls_cp437", "nls_ascii", "nls_utf8",
           "virtio_pci", "virtio_blk"]
DESKTOP_OPTIONS = ("nosuid,nodev,relatime,uid=1000,gid=1000,fmask=0022,dmask=0022,"
                   "codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,flush,"
                   "errors=remount-ro")
BOOT_TIMEOUT = 900  # seconds for the whole guest run; TCG on a busy machine is slow
RUN_TIMEOUT = 300   # seconds for one msxdump run inside the guest

# Each scenario: name, where the device is mounted ('dev' the 512-byte medium, 'dev4k'
# the 4096-byte one), the mount options, the environment, the shim, what the drive label
# must read, and what the judgement must find: None for a clean pass, else the set of
# checks that must fail while the run itself claims success (a broken client).
Scenario = collections.namedtuple(
    "Scenario", "name medium mount options env shim label must_fail",
    defaults=("dev", "/media/msxdev", "", "", "", "MSXDEV", None))

SCENARIOS = [
    Scenario("own drive table (sysfs, mountinfo, by-label)"),
    Scenario("MSXDUMP_DRIVES", env="MSXDUMP_DRIVES='E=/media/0-stick;F=/media/msxdev'",
             label="msxdev"),
    Scenario("mount point with a space", mount="/media/msx dev"),
    Scenario("sync mount", options="sync"),
    Scenario("desktop mount options", mount="/media/user/MSXDEV", options=DESKTOP_OPTIONS),
    Scenario("O_DIRECT refused at open: fallback", shim="refuse-direct"),
    Scenario("4096-byte sectors", medium="dev4k", label="msxdev"),
    Scenario("broken client: no flush", shim="no-flush", must_fail={"commands"}),
    Scenario("broken client: no cache bypass", shim="no-bypass", must_fail={"reads", "image"}),
]


class Skip(Exception):
    pass


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


# ---------------------------------------------------------------------------------
# What the guest needs


def find_kernel():
    """The kernel and modules that linux-image-amd64 installed, never the host's own."""
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}\t${Depends}", KERNEL_PACKAGE],
                            capture_output=True, text=True).stdout
    if not status.startswith("install ok installed"):
        raise Skip(f"{KERNEL_PACKAGE} is not installed (scripts/install-deps installs it)")
    depends = status.split("\t", 1)[1]
    package = depends.split()[0]
    files = run(["dpkg-query", "-L", package]).split()
    kernels = [f for f in files if os.path.basename(f).startswith("vmlinuz-")]
    deps = [f for f in files if f.endswith("/modules.order")]
    if not kernels or not deps:
        raise Skip(f"{package} lists no kernel image or module folder")
    kernel = kernels[0]
    modules = os.path.dirname(deps[0])
    if not os.access(kernel, os.R_OK):
        raise Skip(f"{kernel} is not readable by this user: run as root")
    if not os.path.exists(os.path.join(modules, "modules.dep")):
        raise Skip(f"{modules}/modules.dep is missing (depmod has not run)")
    return kernel, modules


def module_files(modules_folder, wanted):
    """The module files for the wanted modules and everything they depend on, in load
    order, from modules.dep. Modules built into the kernel are left out."""
    canon = lambda name: name.replace("-", "_")
    deps = {}
    by_name = {}
    with open(os.path.join(modules_folder, "modules.dep")) as listing:
        for line in listing:
            path, _, rest = line.partition(":")
            deps[path] = rest.split()
            by_name[canon(os.path.basename(path).split(".ko")[0])] = path
    builtin = set()
    with open(os.path.join(modules_folder, "modules.builtin")) as listing:
        for line in listing:
            builtin.add(canon(os.path.basename(line.strip()).split(".ko")[0]))
    order = []

    def visit(path):
        if path in order:
            return
        for dep in deps[path]:
            visit(dep)
        order.append(path)

    for name in wanted:
        if canon(name) in by_name:
            visit(by_name[canon(name)])
        elif canon(name) not in builtin:
            raise Skip(f"kernel module {name} is neither in modules.dep nor built in")
    return order


def shared_libraries(program):
    """(path in the guest, host file) for every library that program loads."""
    found = []
    for line in run(["ldd", program]).splitlines():
        words = line.split()
        if "=>" in words:
            path = words[words.index("=>") + 1]
        elif words and words[0].startswith("/"):
            path = words[0]
        else:
            continue
        if path.startswith("/"):
            found.append((path, os.path.realpath(path)))
    return found


class Cpio:
    """An uncompressed newc archive, which the kernel unpacks as the initramfs."""

    def __init__(self):
        self.out = io.BytesIO()
        self.inode = 1
        self.seen = set()

    def _entry(self, name, mode, data=b""):
        header = "070701" + "".join(f"{v:08X}" for v in (
            self.inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0))
        self.inode += 1
        self.out.write(header.encode() + name.encode() + b"\0")
        self.out.write(b"\0" * (-self.out.tell() % 4))
        self.out.write(data)
        self.out.write(b"\0" * (-self.out.tell() % 4))

    def folder(self, name):
        name = name.strip("/")
        parts = name.split("/")
        for i in range(1, len(parts) + 1):
            sub = "/".join(parts[:i])
            if sub and sub not in self.seen:
                self.seen.add(sub)
                self._entry(sub, stat.S_IFDIR | 0o755)

    def file(self, name, data, mode=0o755):
        name = name.strip("/")
        self.folder(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, data)

    def symlink(self, name, target):
        name = name.strip("/")
        self.folder(os.path.dirname(name))
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return self.out.getvalue()


def read_module(path):
    with open(path, "rb") as module:
        data = module.read()
    return lzma.decompress(data) if path.endswith(".xz") else data


# ---------------------------------------------------------------------------------
# The guest's script


def guest_script(module_names):
    lines = [
        "#!/bin/busybox sh",
        "/bin/busybox --install -s /bin",
        "export PATH=/bin",
        "mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev",
        "say() { echo \"guest: $*\" > /dev/console; }",
    ]
    for name in module_names:
        argument = " delay_use=0" if name.startswith("usb-storage") else ""
        lines.append(f"insmod /modules/{name}{argument} || say 'insmod {name} failed'")
    lines += [
        # Three USB sticks and the virtio disk, each with its partitions where it has them.
        "found=''",
        "until=$(($(date +%s) + 120))",
        "while [ $(date +%s) -lt $until ]; do",
        "  stick=''; dev=''; dev4k=''",
        "  for b in /sys/block/sd*; do",
        "    d=${b##*/}; [ -e /dev/${d}1 ] || continue",
        "    label=$(dd if=/dev/${d}1 bs=1 skip=43 count=11 2>/dev/null | tr -d ' ')",
        "    size=$(cat $b/queue/logical_block_size)",
        "    case $label:$size in",
        "      STICK:*) stick=$d ;; MSXDEV:512) dev=$d ;; MSXDEV:4096) dev4k=$d ;;",
        "    esac",
        "  done",
        "  [ -n \"$stick\" ] && [ -n \"$dev\" ] && [ -n \"$dev4k\" ] && [ -e /dev/vda ] && break",
        "  sleep 0.2",
        "done",
        "say \"disks: stick=$stick device=$dev device4k=$dev4k\"",
        "mkdir -p /results /work /media/0-stick /dev/disk/by-label",
        # No udev here: the link that it would make, by hand.
        "ln -s ../../${dev}1 /dev/disk/by-label/MSXDEV",
        "ln -s ../../${stick}1 /dev/disk/by-label/STICK",
        "mount -t vfat /dev/${stick}1 /media/0-stick || say 'stick not mounted'",
        "mark() { dd if=/dev/$dev of=/dev/null bs=4096 skip=$((16 + $1)) count=1 iflag=direct 2>/dev/null; }",
    ]
    for n, scenario in enumerate(SCENARIOS):
        medium = "${dev4k}" if scenario.medium == "dev4k" else "${dev}"
        mount_point = shlex.quote(scenario.mount)
        options = f"-o {shlex.quote(scenario.options)} " if scenario.options else ""
        preload = f"LD_PRELOAD=/opt/msxdump/shim-{scenario.shim}.so " if scenario.shim else ""
        lines += [
            f"say 'scenario {n}: {scenario.name}'",
            f"mkdir -p {mount_point}",
            f"mount -t vfat {options}/dev/{medium}1 {mount_point} || say 'mount failed'",
            f"mkdir -p /work/{n}; cd /work/{n}",
            f"mark {n}",
            f"{preload}{scenario.env} timeout {RUN_TIMEOUT} /opt/msxdump/msxdump "
            f"</dev/null >/results/{n}.out 2>&1; echo $? >/results/{n}.status",
            "sync",
            f"cp msx_dump.rom /results/{n}.rom 2>/dev/null; cd /",
            f"umount {mount_point} || say 'umount failed'",
        ]
    lines += [
        f"mark {len(SCENARIOS)}",
        "umount /media/0-stick",
        "cat /proc/mounts > /results/mounts",
        "tar cf /dev/vda -C /results . && sync",
        "say done",
        "poweroff -f",
    ]
    return "\n".join(lines) + "\n"


def build_initramfs(path, msxdump, shim_folder, modules_folder):
    archive = Cpio()
    archive.file("bin/busybox", open("/bin/busybox", "rb").read())
    for folder in ("proc", "sys", "dev", "tmp", "media", "results", "work"):
        archive.folder(folder)
    names = []
    for relative in module_files(modules_folder, MODULES):
        name = os.path.basename(relative).removesuffix(".xz")
        archive.file("modules/" + name, read_module(os.path.join(modules_folder, relative)), 0o644)
        names.append(name)
    programs = {"msxdump": msxdump}
    for shim in ("no-flush", "no-bypass", "refuse-direct"):
        programs[f"shim-{shim}.so"] = os.path.join(shim_folder, f"shim-{shim}.so")
    libraries = {}
    for name, host in programs.items():
        archive.file("opt/msxdump/" + name, open(host, "rb").read())
        libraries.update(shared_libraries(host))
    for guest, host in libraries.items():
        archive.file(guest, open(host, "rb").read())
    archive.file("init", guest_script(names).encode())
    with open(path, "wb") as out:
        out.write(archive.finish())


# ---------------------------------------------------------------------------------
# Judging


def split_by_marks(events):
    """The events of each scenario: those after its mark and before the next one."""
    segments = collections.defaultdict(list)
    current = None
    for event in events:
        if event["kind"] == "mark":
            current = event["scenario"]
            continue
        if current is not None:
            segments[current].append(event)
    return segments


def judge(scenario, events, output, status, image, cartridge):
    """The checks that failed, each with its reason: {check: reason}."""
    failures = {}
    disk = "device4k" if scenario.medium == "dev4k" else "device"
    if status != 0:
        failures["status"] = f"exit status {status}"
    expected_lines = [f"Driver label: {scenario.label}",
                      f"Device firmware: {FIRMWARE_ID.decode()}",
                      'Save file "msx_dump.rom" success.']
    missing = [line for line in expected_lines if line not in output]
    if missing:
        failures["output"] = f"missing from the output: {missing}"
    if image != cartridge:
        bad = [b for b in range(bd.BANK_COUNT)
               if image[b * bd.BANK_SIZE:(b + 1) * bd.BANK_SIZE] !=
               cartridge[b * bd.BANK_SIZE:(b + 1) * bd.BANK_SIZE]]
        failures["image"] = (f"image of {len(image)} bytes; banks differing from the "
                             f"cartridge: {bad if len(image) == len(cartridge) else 'all'}")

    mine = [e for e in events if e["disk"] == disk]
    commands = [e for e in mine if e["kind"] in ("begin", "write-byte", "command")]
    got = [("begin",) if e["kind"] == "begin" else (e["kind"], e.get("address"), e.get("value"))
           for e in commands]
    wanted = [("begin",)] + [("write-byte", "0x7ff2", i) for i in range(bd.BANK_COUNT)]
    if got != wanted:
        failures["commands"] = (f"{len(got)} commands arrived, not one begin and 32 "
                                f"selections in order; first: {got[:4]}")

    # Every sector of bank i read from the device after its selection, before the next.
    selections = [i for i, e in enumerate(mine) if e["kind"] == "write-byte"]
    unread = []
    for bank in range(bd.BANK_COUNT):
        if bank >= len(selections):
            unread.append(bank)
            continue
        end = selections[bank + 1] if bank + 1 < len(selections) else len(mine)
        covered = set()
        for e in mine[selections[bank]:end]:
            if e["kind"] == "dump-read" and e["bank"] == bank:
                covered.update(range(e["file_offset"] // bd.SECTOR,
                                     (e["file_offset"] + e["length"]) // bd.SECTOR))
        if len(covered) != bd.BANK_SIZE // bd.SECTOR:
            unread.append(bank)
    if unread:
        failures["reads"] = f"banks not read whole from the device after their selection: {unread}"
    return failures


def write_pattern(events, device):
    """The writes that carried each command, as 'data 512, dir 512, FAT1 512, FAT2 512,
    flush': the region and size of every write since the last flush, up to a flush."""
    image = device.image
    base = bd.PARTITION_START
    boot = image[base:base + 512]
    sector_size, _, reserved, fats, root_entries = struct.unpack_from("<HBHBH", boot, 11)
    fat_bytes = struct.unpack_from("<H", boot, 22)[0] * sector_size
    fat1 = base + reserved * sector_size
    root = fat1 + fats * fat_bytes
    data = root + root_entries * 32

    def region(offset):
        if offset < fat1:
            return "boot"
        if offset < fat1 + fat_bytes:
            return "FAT1"
        if offset < root:
            return "FAT2"
        return "dir" if offset < data else "data"

    patterns = collections.Counter()
    current = []
    for e in events:
        if e["disk"] != device.name:
            continue
        if e["kind"] == "write":
            current.append(f"{region(e['offset'])} {e['length']}")
        elif e["kind"] == "flush" and current:
            patterns[", ".join(current) + ", flush"] += 1
            current = []
    return patterns


# ---------------------------------------------------------------------------------


def die_with_parent():
    """Run in qemu's process before it starts: the kernel ends qemu when this script
    ends, however it ends (a test timeout kills the script outright)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def main():
    # A polite stop (SIGTERM) runs the clean-up below: qemu stopped, work folder removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--shims", required=True, help="folder of the built client shims")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--verbose", action="store_true",
                        help="the guest kernel logs everything to the console (console.txt)")
    args = parser.parse_args()

    try:
        for tool in ("dpkg-query", "qemu-system-x86_64", "mkfs.fat", "mcopy"):
            if shutil.which(tool) is None:
                raise Skip(f"{tool} is not installed (scripts/install-deps installs it)")
        busybox = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "busybox-static"],
                                 capture_output=True, text=True)
        if "install ok installed" not in busybox.stdout or not os.path.exists("/bin/busybox"):
            raise Skip("busybox-static is not installed (scripts/install-deps installs it)")
        kernel, modules = find_kernel()
    except Skip as reason:
        print(f"SKIPPED: {reason}")
        return SKIP

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="msxdump-kernel-")
    qemu = None
    server = None
    disks = []
    try:
        cartridge = random.Random(1).randbytes(bd.BANK_SIZE * bd.BANK_COUNT)
        paths = {name: os.path.join(work, name + ".img") for name in ("stick", "device", "device4k")}
        bd.build_disk(paths["stick"], work, "STICK", {"README.TXT": b"an ordinary stick\n" * 40},
                      16 << 20)
        bd.build_device_disk(paths["device"], work, FIRMWARE_ID, 16 << 20)
        bd.build_device_disk(paths["device4k"], work, FIRMWARE_ID, 24 << 20, sector_size=4096)
        with open(paths["stick"], "rb") as stick:
            stick_before = stick.read()

        log = bd.Log()
        disks = [bd.Disk("stick", paths["stick"], log),
                 bd.DumpDevice("device", paths["device"], log, cartridge),
                 bd.DumpDevice("device4k", paths["device4k"], log, cartridge, sector_size=4096)]
        socket_path = os.path.join(work, "nbd.sock")
        server = bd.NbdServer(socket_path, disks)

        initramfs = os.path.join(work, "initramfs.cpio")
        build_initramfs(initramfs, args.msxdump, args.shims, modules)
        results = os.path.join(work, "results.img")
        with open(results, "wb") as out:
            out.truncate(64 << 20)

        command = ["qemu-system-x86_64", "-nographic", "-no-reboot", "-nodefaults",
                   "-serial", "stdio", "-accel", "tcg", "-cpu", "max", "-smp", "1", "-m", "384",
                   "-kernel", kernel, "-initrd", initramfs,
                   "-append", f"console=ttyS0 panic=-1 loglevel={7 if args.verbose else 4} "
                              "rdinit=/init",
                   "-device", "qemu-xhci,id=xhci"]
        # Each stick is a USB mass storage device (bulk-only transport) with one SCSI
        # disk behind it, which is where the logical sector size is set.
        for name, block in (("stick", 512), ("device", 512), ("device4k", 4096)):
            command += ["-blockdev", f"driver=nbd,node-name={name},server.type=unix,"
                                     f"server.path={socket_path},export={name}",
                        "-device", f"usb-bot,bus=xhci.0,id={name}-usb",
                        "-device", f"scsi-hd,bus={name}-usb.0,drive={name},removable=on,"
                                   f"logical_block_size={block},physical_block_size={block}"]
        command += ["-drive", f"file={results},format=raw,if=virtio"]
        console_path = os.path.join(work, "console.txt")
        with open(console_path, "wb") as console:
            qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=console,
                                    stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
            try:
                qemu.wait(timeout=BOOT_TIMEOUT)
            except subprocess.TimeoutExpired:
                print(f"FAIL: the guest did not finish within {BOOT_TIMEOUT} s")
        guest_seconds = time.monotonic() - started
        console_text = open(console_path, errors="replace").read()

        try:
            with tarfile.open(results) as archive:
                carried = {m.name.removeprefix("./"): archive.extractfile(m).read()
                           for m in archive.getmembers() if m.isfile()}
        except tarfile.TarError:
            carried = {}
        if not carried:
            print("FAIL: the guest carried no results out. Its console:")
            print(console_text[-6000:])
            return 1
        if server.errors:
            print(f"FAIL: the device's server failed: {server.errors}")
            return 1

        events = log.snapshot()
        with open(os.path.join(work, "device-log.txt"), "w") as out:
            out.writelines(bd.format_event(e) + "\n" for e in events)
        segments = split_by_marks(events)
        ok = True
        for n, scenario in enumerate(SCENARIOS):
            output = carried.get(f"{n}.out", b"").decode(errors="replace")
            status = int(carried.get(f"{n}.status", b"-1").strip() or -1)
            image = carried.get(f"{n}.rom", b"")
            failures = judge(scenario, segments.get(n, []), output, status, image, cartridge)
            if scenario.must_fail is not None:
                # The broken client must run to its end and claim success, as such a
                # client would for a user, and the device's log must still give it away.
                good = (scenario.must_fail <= failures.keys() and
                        not {"status", "output"} & failures.keys())
                verdict = "caught" if good else "NOT CAUGHT"
            else:
                good = not failures
                verdict = "ok" if good else "FAILED"
            ok &= good
            print(f"[{verdict}] {n}: {scenario.name}")
            for check, reason in sorted(failures.items()):
                print(f"    {check}: {reason}")
            if not good:
                print("    output: " + output.replace("\r", "").replace("\n", "\n            ").strip())

        stick_writes = [e for e in events if e["disk"] == "stick" and e["kind"] == "write"]
        in_scenarios = [e for n in range(len(SCENARIOS)) for e in segments.get(n, [])
                        if e["disk"] == "stick" and e["kind"] == "write"]
        disks[0].image.flush()
        with open(paths["stick"], "rb") as stick:
            stick_after = stick.read()
        if in_scenarios or stick_after != stick_before:
            ok = False
            print(f"[FAILED] ordinary stick: {len(in_scenarios)} writes during the scenarios "
                  f"(at {[e['offset'] for e in in_scenarios][:8]}), "
                  f"image {'changed' if stick_after != stick_before else 'unchanged'}")
        else:
            print(f"[ok] ordinary stick untouched (the kernel's {len(stick_writes)} writes of its "
                  "mount state outside the runs leave the image as it was)")

        print("Requests between one flush and the next, per scenario (count x pattern):")
        for n, scenario in enumerate(SCENARIOS):
            device = disks[2] if scenario.medium == "dev4k" else disks[1]
            pattern = write_pattern(segments.get(n, []), device)
            text = "; ".join(f"{count} x [{p}]" for p, count in pattern.most_common())
            print(f"    {n}: {text or 'no flush'}")
        print(f"Guest run {guest_seconds:.1f} s, {len(events)} device requests and events logged.")
        if not ok:
            print("Guest console (last lines):")
            print(console_text[-3000:])
        return 0 if ok else 1
    finally:
        if qemu is not None and qemu.poll() is None:
            qemu.kill()
            qemu.wait()
        if server is not None:
            server.close()
        for disk in disks:
            disk.close()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
