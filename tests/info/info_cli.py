#!/usr/bin/env python3
"""Runs the real msxdump-info on made-up images and a made-up database.

Usage: info_cli.py [EMULATOR...] PROGRAM

Checks what only the whole program shows: exit statuses, the files --extract writes and
refuses to write, and that --json prints one document that JSON parsers accept. The
program runs in a fresh folder and is given plain file names, so the same checks hold
for the Windows build under Wine.
"""
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile

KIB = 1024
IMAGE_SIZE = 2048 * KIB

failures = []
checks = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    checks.append(what)
    if not condition:
        failures.append(what)


def main():
    command = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[1:]]
    random.seed(1)
    rom = bytes(random.getrandbits(8) for _ in range(32 * KIB))
    image = bytearray(b"\xff" * IMAGE_SIZE)
    image[0x4000:0x4000 + len(rom)] = rom
    other = bytearray(image)
    other[5 * 64 * KIB + 3] ^= 0x40
    other[9 * 64 * KIB] ^= 0x01
    # A title with quotes, a backslash, a character reference and non-ASCII letters.
    title = 'Quote " back \\ ref&#x2019; Jos\u00e9 \u30b2\u30fc\u30e0'
    database = (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<!DOCTYPE softwaredb SYSTEM "softwaredb1.dtd">\n<softwaredb>\n'
        '<software><title>%s</title><system>MSX</system><company>Maker</company>'
        '<year>1986</year><country>JP</country><dump><original value="true">GoodMSX</original>'
        '<megarom><type>ASCII16</type><hash>%s</hash></megarom></dump></software>\n'
        '</softwaredb>\n' % (title, hashlib.sha1(rom).hexdigest()))

    with tempfile.TemporaryDirectory(prefix="msxdump-info-cli-") as folder:
        def write(name, data):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

        def run(*arguments):
            done = subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=120)
            return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")

        write("msx_dump.rom", bytes(image))
        write("other.rom", bytes(other))
        write("softwaredb.xml", database.encode("utf-8"))

        status, out, err = run("--db", "softwaredb.xml")
        check(status == 0, "report of the default image exits 0 (%d: %s)" % (status, err.strip()))
        check("Known ROMs found: 1" in out and "Found at  0x004000, 32 KiB" in out, "the ROM is found at 0x4000")
        check("Jos\u00e9 \u30b2\u30fc\u30e0" in out, "the title prints as UTF-8")

        status, out, err = run("--db", "softwaredb.xml", "--json", "msx_dump.rom")
        try:
            report = json.loads(out)
        except ValueError as error:
            report = None
            check(False, "--json output parses: %s" % error)
        if report is not None:
            match = report["matches"][0] if report["matches"] else {}
            check(status == 0 and len(report["matches"]) == 1, "--json: one match")
            check(match.get("title") == 'Quote " back \\ ref\u2019 Jos\u00e9 \u30b2\u30fc\u30e0', "--json: the title survives")
            check(match.get("offsets") == [0x4000] and match.get("size") == 32 * KIB, "--json: offset and size")
            check(match.get("original") is True and match.get("mapper") == "ASCII16", "--json: original and mapper")
            check(report["image"]["size"] == IMAGE_SIZE and len(report["banks"]) == 32, "--json: size and banks")
            check(report["image"]["sha1"] == hashlib.sha1(image).hexdigest(), "--json: the image's SHA-1")

        status, _, err = run("--db", "softwaredb.xml", "--extract", "game.rom")
        with open(os.path.join(folder, "game.rom"), "rb") as f:
            check(status == 0 and f.read() == rom, "--extract writes the ROM at its true size (%s)" % err.strip())
        status, out, _ = run("--db", "softwaredb.xml", "--extract", "game.rom")
        check(status == 2 and "game.rom already exists" in out, "--extract refuses to overwrite")
        status, out, err = run("--db", "softwaredb.xml", "--extract", "game.rom", "--json")
        check(status == 2 and json.loads(out)["extract"]["written"] is False and "already exists" in err,
              "--extract --json: refused in the document and on standard error")
        status, _, _ = run("--db", "softwaredb.xml", "--extract", "game.rom", "--force")
        check(status == 0, "--extract --force replaces")

        # The image itself under another name is refused even with --force, and left whole.
        os.link(os.path.join(folder, "msx_dump.rom"), os.path.join(folder, "hard-link.rom"))
        for name in ("./msx_dump.rom", "hard-link.rom"):
            status, out, _ = run("--db", "softwaredb.xml", "--extract", name, "--force")
            with open(os.path.join(folder, "msx_dump.rom"), "rb") as f:
                kept = f.read() == bytes(image)
            check(status == 2 and "is the image itself" in out and kept,
                  "--extract %s --force leaves the image whole" % name)

        # A report that cannot be written is a failure, not a success.
        if os.path.exists("/dev/full"):
            for arguments in (["--db", "softwaredb.xml"], ["--json", "msx_dump.rom", "other.rom"]):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(command + arguments, cwd=folder, stdout=full,
                                          stderr=subprocess.PIPE, timeout=120)
                err = done.stderr.decode("utf-8", "replace")
                check(done.returncode == 2 and "could not be written" in err,
                      "a report to a full disk exits 2 and says so (%s: %d)" % (" ".join(arguments), done.returncode))
        else:
            print("skip a report to a full disk: this system has no /dev/full")

        status, out, _ = run("msx_dump.rom", "msx_dump.rom")
        check(status == 0 and "identical" in out, "identical images exit 0")
        status, out, _ = run("--json", "msx_dump.rom", "other.rom")
        comparison = json.loads(out) if status == 1 else {}
        banks = [bank["index"] for bank in comparison.get("differing_banks", [])]
        check(status == 1 and banks == [5, 9], "differing images exit 1 and name banks 5 and 9")

        status, out, _ = run("--db", "absent.xml")
        check(status == 0 and "absent.xml cannot be opened." in out and "bank 31" in out,
              "a missing database is one line; the report still prints")
        status, _, err = run("absent.rom")
        check(status == 2 and "absent.rom" in err, "an unreadable image exits 2")
        status, _, err = run("--bogus")
        check(status == 2 and "Usage:" in err, "bad usage exits 2 with the usage")

    print("info_cli: %d checks, %d failing" % (len(checks), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
