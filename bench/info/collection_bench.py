#!/usr/bin/env python3
"""msxdump-info over a dumper's folder, side by side in one run with MAME's media
identifier and with the floor, on all cores and on one, plus a rescan; prints ratios.

Usage: collection_bench.py MSXDUMP_INFO HASH_FLOOR [--rounds N] [--dumps N] [--keep DIR]

The folder holds 2 MiB images as the device delivers them: ROMs of 16 KiB to 1 MiB
mirrored through the image (16 and 32 KiB ones at 0x4000 in every 64 KiB bank, larger
ones repeated), and some of 2 MiB of distinct data. A quarter are in no database. Of the
known ones, half are added to a copy of openMSX's softwaredb.xml (SHA-1 only, as openMSX
gives) and half to a copy of MAME's msx1_cart.xml (CRC-32, SHA-1 and size), beside its
msx2_cart.xml: the databases msxdump-info reads by default, at their full size.

Each round runs, one after the other on the same folder:
  msxdump-info --no-cache --db DB --mame DIR FOLDER      (all cores, then one core)
  mame -hashpath DIR -romident FOLDER                    (one core: MAME uses one)
  hash_floor FILE...                                     (all cores, then one core)
and the best round of each is kept. "One core" is taskset to one CPU, and msxdump-info
--jobs 1 there. The rescan is msxdump-info with its cache (in a folder of the run),
after one run has filled it; its output must equal the run without the cache. Needs
MAME (Debian: apt-get install --no-install-recommends mame) and openMSX's database.
"""
import argparse
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

KIB = 1024
IMAGE = 2048 * KIB
# Cartridge sizes and how often each comes, roughly as in MSX software lists, with the
# 2 MiB images of distinct data a dumper also meets.
SIZES = [(16 * KIB, 20), (32 * KIB, 30), (128 * KIB, 20), (256 * KIB, 14), (512 * KIB, 8), (1024 * KIB, 3),
         (2048 * KIB, 5)]
SOFTWAREDB = "/usr/share/openmsx/softwaredb.xml"
MAME_HASH = "/usr/share/games/mame/hash"


def cartridge_image(rom):
    """The 2 MiB image the device delivers of this cartridge."""
    if len(rom) <= 32 * KIB:
        bank = bytearray(b"\xff" * (64 * KIB))
        bank[0x4000:0x4000 + len(rom)] = rom
        return bytes(bank) * (IMAGE // len(bank))
    return rom * (IMAGE // len(rom))


def openmsx_entries(roms):
    return "".join('<software>\n\t<title>Bench %d</title>\n\t<system>MSX</system>\n\t<company>Maker</company>\n'
                   '\t<year>1986</year>\n\t<country>JP</country>\n\t\t<dump><rom><type>%s</type><hash>%s</hash>'
                   '</rom></dump>\n</software>\n'
                   % (i, "Mirrored" if len(rom) <= 32 * KIB else "ASCII8", hashlib.sha1(rom).hexdigest())
                   for i, rom in roms)


def mame_entries(roms):
    return "".join('<software name="bench%04d"><description>Bench %d</description><year>1986</year>'
                   '<publisher>Maker</publisher><part name="cart" interface="msx_cart">'
                   '<dataarea name="rom" size="%d"><rom name="bench%04d.rom" size="%d" crc="%08x" sha1="%s" '
                   'offset="0"/></dataarea></part></software>\n'
                   % (i, i, len(rom), i, len(rom), zlib.crc32(rom), hashlib.sha1(rom).hexdigest())
                   for i, rom in roms)


def insert_before(source, closing, text, target):
    with open(source, encoding="utf-8") as f:
        body = f.read()
    at = body.rindex(closing)
    with open(target, "w", encoding="utf-8") as f:
        f.write(body[:at] + text + body[at:])


def make_folder(folder, count):
    """The dumps, the two database copies; the number of known dumps."""
    dumps, hashes = os.path.join(folder, "dumps"), os.path.join(folder, "hash")
    os.makedirs(dumps)
    os.makedirs(hashes)
    random.seed(1)
    in_openmsx, in_mame = [], []
    for i in range(count):
        size = random.choices([s for s, _ in SIZES], [w for _, w in SIZES])[0]
        rom = random.randbytes(size)
        if i % 4 != 3:  # a quarter unknown
            (in_openmsx if i % 2 == 0 else in_mame).append((i, rom))
        with open(os.path.join(dumps, "dump%04d.rom" % i), "wb") as f:
            f.write(cartridge_image(rom))
    insert_before(SOFTWAREDB, "</softwaredb>", openmsx_entries(in_openmsx), os.path.join(folder, "softwaredb.xml"))
    insert_before(os.path.join(MAME_HASH, "msx1_cart.xml"), "</softwarelist>", mame_entries(in_mame),
                  os.path.join(hashes, "msx1_cart.xml"))
    shutil.copy(os.path.join(MAME_HASH, "msx2_cart.xml"), hashes)
    return len(in_openmsx) + len(in_mame)


def timed(command, env=None):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    # MAME's status says how many files matched: 8 when some did not.
    if done.returncode not in ((0, 8) if "-romident" in command else (0,)):
        sys.stderr.write("%s failed (%d): %s\n" % (command[0], done.returncode, done.stderr.decode(errors="replace")))
        sys.exit(1)
    return seconds, done.stdout + (done.stderr if "-romident" in command else b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("info")
    parser.add_argument("floor")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--dumps", type=int, default=1000)
    parser.add_argument("--keep", help="make the folder here and keep it")
    args = parser.parse_args()
    mame = shutil.which("mame") or ("/usr/games/mame" if os.path.exists("/usr/games/mame") else None)
    taskset = shutil.which("taskset")
    for needed, what in ((mame, "MAME (apt-get install --no-install-recommends mame)"),
                         (os.path.exists(SOFTWAREDB) or None, "openMSX's " + SOFTWAREDB),
                         (taskset, "taskset (util-linux)")):
        if needed is None:
            print("skipped: %s is not installed" % what)
            return 77

    folder = args.keep or tempfile.mkdtemp(prefix="msxdump-collection-")
    try:
        known = make_folder(folder, args.dumps)
        dumps = os.path.join(folder, "dumps")
        files = sorted(os.path.join(dumps, name) for name in os.listdir(dumps))
        cpus = sorted(os.sched_getaffinity(0))
        one = [taskset, "-c", str(cpus[0])]
        info = [args.info, "--db", os.path.join(folder, "softwaredb.xml"), "--mame", os.path.join(folder, "hash")]
        commands = {
            "msxdump-info, all cores": info + ["--no-cache", dumps],
            "msxdump-info, one core": one + info + ["--no-cache", "--jobs", "1", dumps],
            "mame -romident": [mame, "-hashpath", os.path.join(folder, "hash"), "-romident", dumps],
            "floor, all cores": [args.floor] + files,
            "floor, one core": one + [args.floor, "--jobs", "1"] + files,
        }
        best, outputs = {}, {}
        for _ in range(args.rounds):
            for name, command in commands.items():
                seconds, outputs[name] = timed(command)
                best[name] = min(best.get(name, seconds), seconds)

        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache"))
        # A file changed less than a few seconds before it is read is not kept (its time
        # stamps could not tell a change made within the same tick), so the folder rests.
        time.sleep(max(0.0, 3 - (time.time() - max(os.stat(f).st_mtime for f in files))))
        timed(info + [dumps], env)  # fills the cache
        rescan = None
        for _ in range(max(3, args.rounds)):
            seconds, out = timed(info + [dumps], env)
            if out != outputs["msxdump-info, all cores"]:
                sys.stderr.write("the rescan's report differs from the run without the cache\n")
                return 1
            rescan = seconds if rescan is None else min(rescan, seconds)
        best["msxdump-info, rescan"] = rescan
        if outputs["msxdump-info, one core"] != outputs["msxdump-info, all cores"]:
            sys.stderr.write("the one-core report differs from the all-core one\n")
            return 1

        summary = outputs["msxdump-info, all cores"].decode("utf-8", "replace").rstrip().splitlines()[-1]
        tail = [line for line in outputs["mame -romident"].decode("utf-8", "replace").splitlines()
                if line.startswith("Out of ")]
        print("%d dumps of 2 MiB, %d of them known (default databases, extended); %d CPUs; best of %d rounds"
              % (args.dumps, known, len(cpus), args.rounds))
        print("  msxdump-info: %s" % summary.strip())
        print("  mame -romident: %s" % (tail[-1] if tail else "?"))
        for name in commands:
            print("  %-26s %7.3f s" % (name, best[name]))
        print("  %-26s %7.3f s" % ("msxdump-info, rescan", best["msxdump-info, rescan"]))
        mame_s = best["mame -romident"]
        rows = [
            ("all cores: mame -romident / msxdump-info", mame_s / best["msxdump-info, all cores"], ">= 8"),
            ("all cores: msxdump-info / floor", best["msxdump-info, all cores"] / best["floor, all cores"], "<= 3"),
            ("one core:  mame -romident / msxdump-info", mame_s / best["msxdump-info, one core"], ">= 1"),
            ("one core:  msxdump-info / floor", best["msxdump-info, one core"] / best["floor, one core"], "<= 3"),
            ("rescan:    mame -romident / msxdump-info", mame_s / best["msxdump-info, rescan"], ">= 50"),
        ]
        print("ratios (goal)")
        for what, ratio, goal in rows:
            print("  %-44s %8.2f   (%s)" % (what, ratio, goal))
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
