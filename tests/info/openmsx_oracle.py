#!/usr/bin/env python3
"""Puts msxdump-info's identification to openMSX itself, on ROMs made for the purpose.

Usage: openmsx_oracle.py --info EXE

- Database order: a user's and a system's softwaredb.xml (OPENMSX_USER_DATA and
  OPENMSX_SYSTEM_DATA) both list one ROM, with different mappers, and the user's marks it
  bad; openMSX uses the user's mapper, and msxdump-info, given the same environment, says
  openMSX uses that mapper and grades the dump bad.
- The mapper guess: ROMs made to tie two mappers' counts, small BASIC ROMs and plain ROMs
  of several sizes, which no database knows; msxdump-info's openMSX-style guess must be
  the mapper openMSX picks for each.
- A cartridge of two chips, laid out as MAME's list lays out R-Type, found in a dump and
  extracted: openMSX must know the extracted file from its database (its R-Type mapper
  comes from there; openMSX never guesses it).

openMSX is asked through its Tcl scripting, headless, in one run per case. Exits 77
(skipped) with the reason where openMSX or C-BIOS is not installed.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from openmsx_boot import openmsx_missing

SKIP = 77
KIB = 1024
SYSTEM_DATA = Path("/usr/share/openmsx")

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def writes(size, counts, header=b""):
    """size bytes of filler with `LD (address),A` count times for each address. The filler
    is random, as code and data are, but never 0x32, so that it writes nowhere."""
    rom = bytearray(random.Random(size).randbytes(size).replace(b"\x32", b"\x33"))
    at = 0x100
    for address, count in counts:
        for _ in range(count):
            rom[at:at + 3] = bytes([0x32, address & 0xFF, address >> 8])
            at += 7
    rom[0:len(header)] = header
    return bytes(rom)


def database(entries):
    body = "".join("<software><title>%s</title><system>MSX</system><company>Tests</company><year>2026</year>"
                   "<dump>%s<megarom><type>%s</type><hash>%s</hash></megarom></dump></software>\n"
                   % (title, original, romtype, hashlib.sha1(rom).hexdigest())
                   for title, rom, romtype, original in entries)
    return "<?xml version=\"1.0\"?>\n<softwaredb>\n" + body + "</softwaredb>\n"


class OpenMsx:
    """openMSX with its own user folder and a system folder that is the installed one but
    for softwaredb.xml."""

    def __init__(self, folder, user_db, system_db):
        self.folder = Path(folder)
        self.user = self.folder / "user"
        self.system = self.folder / "system"
        self.user.mkdir()
        self.system.mkdir()
        for item in SYSTEM_DATA.iterdir():
            if item.name != "softwaredb.xml":
                (self.system / item.name).symlink_to(item)
        if user_db is not None:
            (self.user / "softwaredb.xml").write_text(user_db)
        (self.system / "softwaredb.xml").write_text(system_db)
        self.env = dict(os.environ, HOME=str(self.folder), OPENMSX_USER_DATA=str(self.user),
                        OPENMSX_SYSTEM_DATA=str(self.system), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

    def mappers(self, files):
        """The mapper openMSX gives each cartridge file, put in slot A one after another."""
        result = self.folder / "mappers.txt"
        script = self.folder / "mappers.tcl"
        # Whatever goes wrong, openMSX says so in the file and ends.
        lines = ["set f [open {%s} w]" % result]
        for path in files:
            lines += ["if {[catch {carta {%s}; puts $f [dict get [machine_info device [lindex [machine_info slot 1 0 1] 0]] "
                      "mappertype]} message]} { puts $f \"error:$message\" }" % path]
        lines += ["close $f", "exit"]
        script.write_text("\n".join(lines) + "\n")
        done = subprocess.run(["openmsx", "-machine", "C-BIOS_MSX1", "-command", "set renderer none",
                               "-script", str(script)], env=self.env, cwd=self.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if not result.exists():
            print(done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace"))
            return []
        return result.read_text().split()


def info_json(info, arguments, env=None):
    done = subprocess.run([info, "--json", *arguments], capture_output=True, text=True, timeout=120, env=env)
    return json.loads(done.stdout) if done.returncode == 0 and done.stdout else {}


def database_order(info, temp):
    rom = random.Random(1).randbytes(128 * KIB)
    user = database([("Mine", rom, "ASCII16", "<original value=\"false\">Bad</original>")])
    system = database([("Theirs", rom, "ASCII8", "<original value=\"true\">GoodMSX</original>")] +
                      [("Other %d" % i, random.Random(100 + i).randbytes(64), "Konami", "") for i in range(300)])
    folder = temp / "order"
    folder.mkdir()
    openmsx = OpenMsx(folder, user, system)
    (folder / "game.rom").write_bytes(rom)
    used = openmsx.mappers([folder / "game.rom"])
    document = info_json(info, [str(folder / "game.rom")], env=openmsx.env)
    dumps = document.get("dumps", [])
    verdict = dumps[0]["verdict"] if dumps else {}
    check(used == ["ASCII16"] and verdict.get("openmsx_uses") == "ASCII16" and verdict.get("grade") == "bad"
          and len(document.get("matches", [])) == 1,
          "user's database overrides the system's: openMSX uses %s, msxdump-info says %s, graded %s"
          % (used, verdict.get("openmsx_uses"), verdict.get("grade")))


def guesses(info, temp):
    basic = bytes([0x41, 0x42, 0, 0, 0, 0, 0, 0, 0x10, 0x80])
    cases = {
        "konami-scc-tie": writes(128 * KIB, [(0x4000, 3), (0x5000, 3)]),
        "konami-ascii8-tie": writes(128 * KIB, [(0x4000, 3), (0x6800, 4)]),
        "konami-ascii16-tie": writes(128 * KIB, [(0x4000, 3), (0x77FF, 3)]),
        "scc-ascii16-tie": writes(128 * KIB, [(0x5000, 3), (0x77FF, 3)]),
        "ascii8-ascii16-tie": writes(128 * KIB, [(0x6800, 4), (0x77FF, 3)]),
        "ascii8-scc-tie": writes(128 * KIB, [(0x6800, 4), (0x5000, 3)]),
        "none": writes(128 * KIB, []),
        "shared-6000": writes(256 * KIB, [(0x6000, 5)]),
        "shared-7000": writes(256 * KIB, [(0x7000, 5), (0x77FF, 1)]),
        "ascii8-96k": writes(96 * KIB, [(0x6800, 4)]),
        "plain-64k": writes(64 * KIB, [(0x5000, 5)]),
        "header-64k": writes(64 * KIB, [(0x5000, 5)], b"AB"),
        "plain-48k": writes(48 * KIB, [(0x5000, 5)]),
        "basic-16k": writes(16 * KIB, [], basic),
        "basic-8k": writes(8 * KIB, [], basic),
        "basic-32k": writes(32 * KIB, [], basic),
        "basic-init": writes(16 * KIB, [], bytes([0x41, 0x42, 0x21, 0x80]) + basic[4:]),
        "rom-4000": writes(16 * KIB, [], bytes([0x41, 0x42, 0x10, 0x40])),
    }
    folder = temp / "guess"
    folder.mkdir()
    openmsx = OpenMsx(folder, None, database([]))
    db = folder / "db.xml"
    db.write_text(database([("Unrelated", b"x", "ASCII8", "")]))
    (folder / "msx1_cart.xml").write_text('<softwarelist name="msx1_cart"><software name="x"><description>X'
                                          '</description><part name="cart" interface="msx_cart"><dataarea name="rom" '
                                          'size="8192"><rom name="x" size="8192" sha1="%s"/></dataarea></part>'
                                          '</software></softwarelist>\n' % ("0" * 40))
    files = []
    for name, rom in cases.items():
        files.append(folder / (name + ".rom"))
        files[-1].write_bytes(rom)
    used = openmsx.mappers(files)
    check(len(used) == len(files), "openMSX named a mapper for each of the %d ROMs" % len(files))
    for path, openmsx_guess in zip(files, used):
        guess = info_json(info, ["--db", str(db), "--mame", str(folder), str(path)]).get("mapper_guess") or {}
        check(guess.get("openmsx") == openmsx_guess,
              "%s: openMSX guesses %s, msxdump-info says openMSX would guess %s"
              % (path.stem, openmsx_guess, guess.get("openmsx")))


def cartridge(info, temp):
    rng = random.Random(3)
    big, small = rng.randbytes(256 * KIB), rng.randbytes(128 * KIB)
    folder = temp / "cartridge"
    folder.mkdir()

    def rom(name, data, extra=""):
        return '<rom name="%s" size="%d" sha1="%s"%s/>' % (name, len(data), hashlib.sha1(data).hexdigest(), extra)
    (folder / "msx1_cart.xml").write_text(
        '<?xml version="1.0"?>\n<softwarelist name="msx1_cart" description="MSX1 cartridges">\n'
        '<software name="twochips"><description>Two Chips (Japan)</description><year>1988</year>'
        '<publisher>Tests</publisher><part name="cart" interface="msx_cart"><feature name="slot" value="rtype"/>'
        '<dataarea name="rom" size="524288">' + rom("big", big) + rom("small", small, ' offset="0x40000"') +
        '<rom size="131072" offset="0x60000" loadflag="reload"/></dataarea></part></software>\n</softwarelist>\n')
    openmsx = OpenMsx(folder, None, database([("Two Chips", big + small, "R-Type", "")]))
    dump = folder / "msx_dump.rom"
    dump.write_bytes((big + small + small) * 4)
    extracted = folder / "twochips.rom"
    subprocess.run([info, "--mame", str(folder), "--extract", str(extracted), str(dump)], env=openmsx.env,
                   capture_output=True, timeout=120)
    used = openmsx.mappers([extracted]) if extracted.exists() else []
    check(extracted.exists() and extracted.read_bytes() == big + small and used == ["R-Type"],
          "a two-chip cartridge extracted from a dump is the file openMSX's database knows (mapper %s)" % used)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--info", required=True)
    args = parser.parse_args()
    missing = openmsx_missing()
    if missing:
        print(f"skipped: {missing}")
        return SKIP
    with tempfile.TemporaryDirectory(prefix="msxdump-oracle-") as temp:
        temp = Path(temp)
        database_order(args.info, temp)
        guesses(args.info, temp)
        cartridge(args.info, temp)
    print("openmsx_oracle: %d failing" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
