#!/usr/bin/env python3
"""Dump speed: the whole msxdump run against the least that the same dump must cost.

Against one simulated device (msxdump-sim), per device speed, rounds alternate
  A  the whole msxdump run (process start to exit, stdin from /dev/null), and
  B  the floor: the same file operations done by the smallest loop, in this process:
     the identification read (2048 bytes at 0x8000 of T-DRIVER.DMP, O_DIRECT), the 33
     prewritten command sectors (begin, then write-byte 0x7FF2 = bank for each bank),
     each written to CMD.CMD and fsync'd before close, 32 O_DIRECT reads of 64 KiB of
     DUMP.ROM into freshly mapped memory, and the 2 MiB image saved with the same flushes as msxdump's: written to a
     new file and fsync'd, renamed over the old image, and the folder fsync'd (with
     --overwrite: written over the old image in place and fsync'd, one journal commit
     fewer on ext4).
It prints the median of the per-round ratios A/B, what starting any process costs (which
A pays and B does not), the peak resident memory of msxdump (GNU time's %M) and whether
each target is met.

On the 1 MB/s device each round also runs  V  msxdump --verify, which first probes the
device with six word queries and then reads every bank twice, and sets it beside A: two
reads are the floor of V, so V/A may not pass 2.1, probe included.

The simulator, the floor and msxdump all run on one CPU (--cpu, by default the first
that this process may use). Every file operation on the device is a round trip to the
simulator's process; when the two sit on different CPUs of a virtual machine, each one
waits for the other CPU to wake, 50 to 70 us a time, which adds some 20 ms to a dump. A
long-running loop stays on the simulator's CPU while a freshly started process lands on
whichever CPU is idle, so unpinned the comparison measures where the scheduler put
msxdump rather than what msxdump costs. --spread leaves the placement to the scheduler.

Usage: bench/dump_speed.py [--build DIR] [--rounds N] [--work DIR] [--overwrite]
                           [--cpu N | --spread] [--verbose]
Needs: a release build (cmake --preset release && cmake --build --preset release),
FUSE 3 (/dev/fuse, fusermount3) and GNU time (/usr/bin/time). Python 3 stdlib only.
"""

import argparse
import mmap
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SECTOR = 512
BANKS = 32
BANK_SIZE = 64 * 1024
IMAGE_SIZE = BANKS * BANK_SIZE
ID_OFFSET = 0x8000
ID_WINDOW = 2048
BANK_SELECT = 0x7FF2

# --verify against the plain run on the 1 MB/s device: twice the reads, the probe, and
# little else.
VERIFY_RATE = 1_000_000
VERIFY_TARGET = 2.1

# name, --read-rate, ratio target
DEVICES = [
    ("unthrottled", 0, 1.5),
    ("1 MB/s", 1_000_000, 1.05),
    ("35 MB/s", 35_000_000, 1.05),
]
RSS_TARGET_KIB = 6 * 1024


def crc16_xmodem(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def command_sector(code, address=0, value=0):
    sector = bytearray(SECTOR)
    sector[0] = 0x5A
    sector[1] = 0x14
    sector[2] = code
    sector[4:6] = address.to_bytes(2, "little")
    sector[12] = value
    sector[510:512] = crc16_xmodem(sector[:510]).to_bytes(2, "big")
    return bytes(sector)


def prewrite_sectors(folder):
    """The 33 command sectors of a dump, each in its own file; returns their contents."""
    sectors = [command_sector(0x01)] + [command_sector(0x03, BANK_SELECT, b) for b in range(BANKS)]
    for i, sector in enumerate(sectors):
        with open(os.path.join(folder, "cmd%02d.bin" % i), "wb") as out:
            out.write(sector)
    # Read back, as the floor would take them from the files.
    return [open(os.path.join(folder, "cmd%02d.bin" % i), "rb").read() for i in range(len(sectors))]


def floor_run(mount, sectors, image_path, replace):
    """B: the dump's file operations and nothing else. Returns its wall time.

    The image goes into memory fresh from the system, as a dump run's does: the first
    write to each of its 512 pages is a page fault, half a millisecond in all, which a
    buffer kept from round to round would pay only once."""
    cmd = os.path.join(mount, "CMD.CMD")
    dump = os.path.join(mount, "DUMP.ROM")
    driver = os.path.join(mount, "T-DRIVER.DMP")
    start = time.perf_counter()
    buffer = mmap.mmap(-1, IMAGE_SIZE, flags=mmap.MAP_PRIVATE)  # page-aligned, as O_DIRECT wants
    fd = os.open(driver, os.O_RDONLY | os.O_DIRECT)
    got = os.preadv(fd, [memoryview(buffer)[:ID_WINDOW]], ID_OFFSET)
    os.close(fd)
    if got != ID_WINDOW:
        raise RuntimeError("identification read gave %d bytes" % got)
    for i, sector in enumerate(sectors):
        fd = os.open(cmd, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        os.write(fd, sector)
        os.fsync(fd)
        os.close(fd)
        if i == 0:
            continue
        at = (i - 1) * BANK_SIZE
        fd = os.open(dump, os.O_RDONLY | os.O_DIRECT)
        got = os.preadv(fd, [memoryview(buffer)[at:at + BANK_SIZE]], 0)
        os.close(fd)
        if got != BANK_SIZE:
            raise RuntimeError("bank read gave %d bytes" % got)
    if replace:
        # msxdump's save: a new file beside the image, fsync'd, renamed over it, and the
        # folder fsync'd so that the rename is durable too.
        temp = image_path + ".tmp"
        fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        os.write(fd, buffer)
        os.fsync(fd)
        os.close(fd)
        os.rename(temp, image_path)
        fd = os.open(os.path.dirname(image_path), os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(fd)
        os.close(fd)
    else:
        fd = os.open(image_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        os.write(fd, buffer)
        os.fsync(fd)
        os.close(fd)
    buffer.close()
    return time.perf_counter() - start


def timed_spawn(program, env, arguments=()):
    """Runs program with stdin and stdout on /dev/null; returns its wall time from spawn
    to exit and its exit status.

    posix_spawn (vfork and exec) keeps this script's own cost of starting a process
    well under a millisecond; subprocess.run would add several."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(program, [program, *arguments], env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    return time.perf_counter() - start, os.waitstatus_to_exitcode(status)


def tool_run(tool, env, folder, arguments=()):
    """A (or V, with --verify): the whole msxdump run, from spawn to exit. Returns its wall time."""
    os.chdir(folder)  # msxdump saves msx_dump.rom in its current folder
    elapsed, status = timed_spawn(tool, env, arguments)
    if status != 0:
        raise RuntimeError("msxdump exited with status %d" % status)
    return elapsed


def process_start_ms(rounds):
    """Median time to spawn /bin/true and reap it: what any program pays that the floor,
    running inside this script, does not."""
    true = shutil.which("true") or "/bin/true"
    return statistics.median(timed_spawn(true, os.environ)[0] for _ in range(rounds)) * 1e3


def peak_rss_kib(tool, env, folder):
    """GNU time's maximum resident set size of one msxdump run, in KiB."""
    report = os.path.join(folder, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, tool], cwd=folder, env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    with open(report) as text:
        return int(text.read().split()[-1])


class SimulatedDevice:
    def __init__(self, sim, mount, rate):
        self.mount = mount
        self.process = subprocess.Popen([sim, mount, "--read-rate", str(rate)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while not os.path.ismount(mount) or not os.path.exists(os.path.join(mount, "DUMP.ROM")):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("msxdump-sim did not mount: %s" % self.process.stderr.read().decode())
            time.sleep(0.02)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                subprocess.run(["fusermount3", "-u", self.mount], check=False)
                self.process.kill()
                self.process.wait()


def same_image(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build", "release"),
                        help="release build folder (default: build/release)")
    parser.add_argument("--rounds", type=int, default=5,
                        help="A/B rounds on the 1 MB/s device, four times as many on the fast ones (default 5)")
    parser.add_argument("--overwrite", dest="replace", action="store_false",
                        help="the floor saves the image by overwriting it in place (one fsync) instead "
                             "of msxdump's durable replace (new file, fsync, rename, folder fsync)")
    parser.add_argument("--verbose", action="store_true", help="print every round's times")
    placement = parser.add_mutually_exclusive_group()
    placement.add_argument("--cpu", type=int, default=min(os.sched_getaffinity(0)),
                           help="the CPU that the simulator, the floor and msxdump share "
                                "(default: the first this process may use)")
    placement.add_argument("--spread", action="store_true",
                           help="do not pin: the scheduler places the simulator and msxdump")
    parser.add_argument("--work", default=None,
                        help="folder for the mount point and the saved images (default: a temporary one)")
    args = parser.parse_args()

    tool = os.path.join(args.build, "src", "app", "msxdump")
    sim = os.path.join(args.build, "sim", "msxdump-sim")
    for path in (tool, sim, "/usr/bin/time"):
        if not os.access(path, os.X_OK):
            sys.exit("missing %s (cmake --preset release && cmake --build --preset release; "
                     "apt-get install time)" % path)

    if not args.spread:
        # Inherited by the simulator, msxdump and GNU time, which this process starts.
        os.sched_setaffinity(0, {args.cpu})

    work = tempfile.mkdtemp(prefix="dump_speed.", dir=args.work)
    mount = os.path.join(work, "mnt")
    tool_dir = os.path.join(work, "tool")
    floor_dir = os.path.join(work, "floor")
    for folder in (mount, tool_dir, floor_dir):
        os.mkdir(folder)
    sectors = prewrite_sectors(floor_dir)
    env = dict(os.environ, MSXDUMP_DRIVES="E=" + mount)

    rows = []
    verify_row = None
    peak = 0
    try:
        for name, rate, target in DEVICES:
            device = SimulatedDevice(sim, mount, rate)
            try:
                # One unmeasured run of each warms the caches and checks both dump the same.
                tool_run(tool, env, tool_dir)
                floor_run(mount, sectors, os.path.join(floor_dir, "msx_dump.rom"), args.replace)
                if not same_image(os.path.join(tool_dir, "msx_dump.rom"),
                                  os.path.join(floor_dir, "msx_dump.rom")):
                    raise RuntimeError("msxdump and the floor saved different images")
                ratios, a_times, b_times, v_times, v_ratios = [], [], [], [], []
                verify = rate == VERIFY_RATE
                if verify:
                    tool_run(tool, env, tool_dir, ("--verify",))
                    if not same_image(os.path.join(tool_dir, "msx_dump.rom"),
                                      os.path.join(floor_dir, "msx_dump.rom")):
                        raise RuntimeError("msxdump --verify saved another image")
                # A fast device's round takes milliseconds, so it gets more of them: on a
                # shared machine one stalled journal commit can double a round.
                for _ in range(args.rounds if rate and rate < 10_000_000 else 4 * args.rounds):
                    a = tool_run(tool, env, tool_dir)
                    b = floor_run(mount, sectors, os.path.join(floor_dir, "msx_dump.rom"), args.replace)
                    a_times.append(a)
                    b_times.append(b)
                    ratios.append(a / b)
                    if verify:
                        v = tool_run(tool, env, tool_dir, ("--verify",))
                        v_times.append(v)
                        v_ratios.append(v / a)
                    if args.verbose:
                        print("%s: msxdump %.2f ms, floor %.2f ms%s" % (
                            name, a * 1e3, b * 1e3, ", msxdump --verify %.2f ms" % (v * 1e3) if verify else ""))
                peak = max(peak, peak_rss_kib(tool, env, tool_dir))
            finally:
                device.close()
            rows.append((name, statistics.median(a_times), statistics.median(b_times),
                         statistics.median(ratios), target))
            if verify:
                verify_row = (name, statistics.median(v_times), statistics.median(a_times),
                              statistics.median(v_ratios))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    start_ms = process_start_ms(50)
    model = next((line.split(":", 1)[1].strip() for line in
                  subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines()
                  if line.startswith("Model name")), "unknown")
    load_before = os.getloadavg()[0]
    print("machine: %s, %d CPUs, load average %.2f; %s; %d/%d rounds (slow/fast device); floor saves by %s; images in %s"
          % (model, os.cpu_count(), load_before, "spread by the scheduler" if args.spread else "all on CPU %d" % args.cpu,
             args.rounds, 4 * args.rounds, "replace" if args.replace else "overwrite",
             subprocess.run(["stat", "-f", "-c", "%T", args.work or tempfile.gettempdir()],
                            capture_output=True, text=True).stdout.strip() or "?"))
    print("%-12s %12s %12s %10s %8s  %s" % ("device", "msxdump ms", "floor ms", "ratio A/B",
                                            "target", "met"))
    all_met = True
    for name, a, b, ratio, target in rows:
        met = ratio <= target
        all_met &= met
        print("%-12s %12.2f %12.2f %10.3f %8s  %s" % (name, a * 1e3, b * 1e3, ratio,
                                                      "<= %.2f" % target, "yes" if met else "NO"))
    if verify_row:
        name, v, a, ratio = verify_row
        met = ratio <= VERIFY_TARGET
        all_met &= met
        print("%-12s %12s %12s %10s" % ("", "--verify ms", "msxdump ms", "ratio V/A"))
        print("%-12s %12.2f %12.2f %10.3f %8s  %s" % (name, v * 1e3, a * 1e3, ratio,
                                                      "<= %.2f" % VERIFY_TARGET, "yes" if met else "NO"))
    print("process start and exit alone (/bin/true), in A and not in B: %.2f ms" % start_ms)
    rss_met = peak <= RSS_TARGET_KIB
    all_met &= rss_met
    print("peak resident memory of msxdump: %d KiB (target <= %d KiB): %s"
          % (peak, RSS_TARGET_KIB, "met" if rss_met else "NOT met"))
    print("all targets met" if all_met else "some targets NOT met")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
