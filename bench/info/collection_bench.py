#!/usr/bin/env python3
"""Identifies a collection of 200 dumps with msxdump-info and with MAME's media
identifier, side by side in one run, and prints the ratio of their times.

Usage: collection_bench.py MSXDUMP_INFO [--rounds N] [--dumps N]

The dumps are 2 MiB images as msxdump saves them: plain ROMs of 16 and 32 KiB at
0x4000, repeated through every 64 KiB bank, and megaroms of 128 KiB to 2 MiB repeated
to fill the image. Half of the cartridges are in a MAME software list written for the
run (msx1_cart.xml, with CRC-32 and SHA-1 as MAME's lists give them). Each round runs
`msxdump-info --mame DIR FOLDER` and `mame -hashpath DIR -romident FOLDER` on the same
folder, one after the other; the best round of each is kept. msxdump-info also reads
openMSX's software database where it is installed, as it does by itself, which costs
it a SHA-1 of every distinct window; MAME hashes each file once. Needs MAME
(Debian: apt-get install --no-install-recommends mame).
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
# Cartridge sizes and how often each comes, roughly as in MSX software lists.
SIZES = [(16 * KIB, 20), (32 * KIB, 35), (128 * KIB, 20), (256 * KIB, 15), (512 * KIB, 7), (1024 * KIB, 2),
         (2048 * KIB, 1)]


def cartridge_image(rom):
    """The 2 MiB image msxdump saves of this cartridge."""
    if len(rom) <= 32 * KIB:
        bank = bytearray(b"\xff" * (64 * KIB))
        bank[0x4000:0x4000 + len(rom)] = rom
        return bytes(bank) * (IMAGE // len(bank))
    return rom * (IMAGE // len(rom))


def software_list(entries):
    lines = ['<?xml version="1.0"?>', '<softwarelist name="msx1_cart" description="MSX1 cartridges">']
    for i, rom in enumerate(entries):
        lines.append('<software name="game%03d"><description>Game %d</description><year>1986</year>'
                     '<publisher>Maker</publisher><part name="cart" interface="msx_cart">'
                     '<dataarea name="rom" size="%d"><rom name="game%03d.rom" size="%d" crc="%08x" sha1="%s" offset="0"/>'
                     '</dataarea></part></software>'
                     % (i, i, len(rom), i, len(rom), zlib.crc32(rom), hashlib.sha1(rom).hexdigest()))
    lines.append('</softwarelist>')
    return "\n".join(lines) + "\n"


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return time.perf_counter() - start, done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("info")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dumps", type=int, default=200)
    args = parser.parse_args()
    mame = shutil.which("mame") or ("/usr/games/mame" if os.path.exists("/usr/games/mame") else None)
    if mame is None:
        print("MAME is not installed (apt-get install --no-install-recommends mame)")
        return 77

    random.seed(1)
    weights = [w for _, w in SIZES]
    with tempfile.TemporaryDirectory(prefix="msxdump-collection-") as folder:
        dumps = os.path.join(folder, "dumps")
        hashes = os.path.join(folder, "hash")
        os.mkdir(dumps)
        os.mkdir(hashes)
        listed = []
        for i in range(args.dumps):
            size = random.choices([s for s, _ in SIZES], weights)[0]
            rom = random.randbytes(size)
            if i % 2 == 0:
                listed.append(rom)
            with open(os.path.join(dumps, "dump%03d.rom" % i), "wb") as f:
                f.write(cartridge_image(rom))
        with open(os.path.join(hashes, "msx1_cart.xml"), "w") as f:
            f.write(software_list(listed))

        commands = {
            "msxdump-info": [args.info, "--mame", hashes, dumps],
            "mame -romident": [mame, "-hashpath", hashes, "-romident", dumps],
        }
        # The same run held to one core shows what the second core brings.
        taskset = shutil.which("taskset")
        if taskset is not None and len(os.sched_getaffinity(0)) > 1:
            commands["msxdump-info, one core"] = [taskset, "-c", str(min(os.sched_getaffinity(0)))] + \
                commands["msxdump-info"]
        best = {}
        for _ in range(args.rounds):
            for name, command in commands.items():
                seconds, done = timed(command)
                if name.startswith("msxdump-info") and done.returncode != 0:
                    sys.stderr.write(done.stderr.decode("utf-8", "replace"))
                    return 1
                best[name] = min(best.get(name, seconds), seconds)
        _, info = timed(commands["msxdump-info"])
        _, done = timed(commands["mame -romident"])
        out = done.stdout.decode("utf-8", "replace")
        summary = info.stdout.decode("utf-8", "replace").rstrip().splitlines()[-1]
        print("%d dumps of 2 MiB, %d of them in the software list; best of %d rounds" %
              (args.dumps, len(listed), args.rounds))
        print("  msxdump-info              %6.2f s   (%s)" % (best["msxdump-info"], summary.strip()))
        if "msxdump-info, one core" in best:
            print("  msxdump-info on one core  %6.2f s" % best["msxdump-info, one core"])
        print("  mame -romident            %6.2f s   (%d lines of output)" % (best["mame -romident"], len(out.splitlines())))
        print("  ratio: msxdump-info is %.2fx as fast as mame -romident" % (best["mame -romident"] / best["msxdump-info"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
