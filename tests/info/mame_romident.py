#!/usr/bin/env python3
"""Puts msxdump-info's look-up of ROM files to MAME's own identifier.

Usage: mame_romident.py --info EXE

A folder of MAME hash files is made with one list, msx1_cart.xml, of entries whose ROMs
are no power of two in size (48 KiB; a 384 KiB chip of a two-chip cartridge) beside
ordinary ones, and a folder of ROM files: each of those ROMs, and one that no list holds.
`mame -hashpath HASH -romident FOLDER` says which list entry each file is; msxdump-info,
given the same list with --mame, must find the same entry for each file, and nothing for
the file MAME does not know. The same ROMs in a ZIP set (stored and deflated members)
and a 7z set are held to what MAME says of each member.

Exits 77 (skipped) with the reason where MAME is not installed.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archive_fixtures  # noqa: E402

SKIP = 77
KIB = 1024


def rom_xml(name, data, extra=""):
    return '<rom name="%s" size="%d" crc="%08x" sha1="%s"%s/>' % (name, len(data), zlib.crc32(data),
                                                                  hashlib.sha1(data).hexdigest(), extra)


def software_xml(name, title, size, roms):
    return ('<software name="%s"><description>%s</description><year>1985</year><publisher>Tests</publisher>'
            '<part name="cart" interface="msx_cart"><dataarea name="rom" size="%d">%s</dataarea></part>'
            '</software>\n' % (name, title, size, roms))


def romident(mame, temp, target):
    """MAME's run over target with the lists of temp/hash, and what it says of each file:
    the title of the entry it is, or None where MAME knows none."""
    done = subprocess.run([mame, "-hashpath", str(temp / "hash"), "-romident", str(target)],
                          capture_output=True, text=True, timeout=240, cwd=temp,
                          env=dict(os.environ, HOME=str(temp)))
    # "fortyeight.rom  = r48  msx1_cart:fortyeight  Forty-Eight (Europe)", or "NO MATCH".
    said = {}
    for line in done.stdout.splitlines():
        found = re.match(r"(\S+)\s+=\s+\S+\s+msx1_cart:(\S+)\s+(.*\S)", line)
        if found:
            said[found.group(1)] = found.group(3)
        elif line.split()[1:3] == ["NO", "MATCH"]:
            said[line.split()[0]] = None
    return done, said


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--info", required=True)
    args = parser.parse_args()
    mame = shutil.which("mame") or ("/usr/games/mame" if os.access("/usr/games/mame", os.X_OK) else None)
    if mame is None:
        print("skipped: MAME is not installed (Debian: apt install mame)")
        return SKIP
    rng = random.Random(48)
    roms = {
        "fortyeight.rom": rng.randbytes(48 * KIB),
        "program.rom": rng.randbytes(32 * KIB),
        "dictionary.rom": rng.randbytes(384 * KIB),
        "plain.rom": rng.randbytes(16 * KIB),
        "unknown.rom": rng.randbytes(48 * KIB),
    }
    failures = []
    with tempfile.TemporaryDirectory(prefix="msxdump-romident-") as temp:
        temp = Path(temp)
        (temp / "hash").mkdir()
        (temp / "roms").mkdir()
        (temp / "hash" / "msx1_cart.xml").write_text(
            '<?xml version="1.0"?>\n<softwarelist name="msx1_cart" description="MSX1 cartridges">\n' +
            software_xml("fortyeight", "Forty-Eight (Europe)", 48 * KIB, rom_xml("r48", roms["fortyeight.rom"])) +
            software_xml("wordpro", "Word Processor (Japan)", 512 * KIB,
                         rom_xml("program", roms["program.rom"]) +
                         rom_xml("dictionary", roms["dictionary.rom"], ' offset="0x20000"')) +
            software_xml("plain", "Plain (Japan)", 16 * KIB, rom_xml("plain", roms["plain.rom"])) +
            "</softwarelist>\n")
        for name, data in roms.items():
            (temp / "roms" / name).write_bytes(data)
        done, said = romident(mame, temp, temp / "roms")
        if set(said) != set(roms) or not any(said.values()):
            print(done.stdout + done.stderr)
            failures.append("MAME identified %s" % sorted(said))
        for name in sorted(roms):
            report = subprocess.run([args.info, "--mame", str(temp / "hash"), "--json", str(temp / "roms" / name)],
                                    capture_output=True, text=True, timeout=120)
            matches = json.loads(report.stdout)["matches"] if report.returncode == 0 else None
            ours = [m["title"] for m in matches if m["database"] == "MAME msx1_cart"] if matches is not None else None
            expected = [said[name]] if said.get(name) else []
            ok = ours == expected
            print(("ok   " if ok else "FAIL ") + "%s: MAME says %s, msxdump-info %s" % (name, said.get(name), ours))
            if not ok:
                failures.append(name)
        # The same ROMs in sets: MAME names each member by its name inside the archive.
        members = sorted(roms.items())
        (temp / "sets").mkdir()
        (temp / "sets" / "roms.zip").write_bytes(archive_fixtures.zip_bytes(members))
        (temp / "sets" / "stored.zip").write_bytes(archive_fixtures.zip_bytes(members, zipfile.ZIP_STORED))
        (temp / "sets" / "roms.7z").write_bytes(archive_fixtures.seven_zip_bytes(members))
        for archive in ("roms.zip", "stored.zip", "roms.7z"):
            _, said_of_set = romident(mame, temp, temp / "sets" / archive)
            in_set = {name: title for name, title in said_of_set.items() if title}
            report = subprocess.run([args.info, "--mame", str(temp / "hash"), "--json", str(temp / "sets" / archive)],
                                    capture_output=True, text=True, timeout=120)
            ours = {}
            for line in report.stdout.splitlines():
                document = json.loads(line)
                if "matches" in document:
                    titles = [m["title"] for m in document["matches"] if m["database"] == "MAME msx1_cart"]
                    if titles:
                        ours[document["image"]["path"].rsplit("/", 1)[1]] = titles[0] if len(titles) == 1 else titles
            # Each member named alike, and as the same ROM outside any archive.
            ok = report.returncode == 0 and in_set == ours and ours == {name: said[name] for name in roms if said.get(name)}
            print(("ok   " if ok else "FAIL ") + "%s: MAME says %s, msxdump-info %s" % (archive, in_set, ours))
            if not ok:
                failures.append(archive)
    print("mame_romident: %d failing" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
