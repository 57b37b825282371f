#!/usr/bin/env python3
"""msxdump-info finds in System32 what is there, from a 32-bit and a 64-bit build alike.

Usage: wow64_test.py MSXDUMP_INFO_EXE PREFIX_DIR

On 64-bit Windows a 32-bit program's file calls in C:\\Windows\\System32 are quietly
sent to SysWOW64, while msxdump (which turns the redirection off) saves in the real
System32: an elevated prompt opens there. A folder of images and a single image are put
in the real System32 of a 64-bit Wine prefix made at PREFIX_DIR, and msxdump-info must
list, read and identify them, whatever its word size. Exit 77 (skipped) where Wine's
64-bit loader is missing, since no WOW64 exists then.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

WINE = "/usr/bin/wine"
WINE64 = "/usr/lib/wine/wine64"


def main():
    program, prefix = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not (os.path.exists(WINE) and os.path.exists(WINE64)):
        print("skipped: Wine's 64-bit loader is not installed, so there is no WOW64 to try")
        return 77
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    system32 = os.path.join(prefix, "drive_c", "windows", "system32")
    if not os.path.isdir(os.path.join(prefix, "drive_c", "windows", "syswow64")):
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([WINE64, "wineboot", "-i"], env=env, capture_output=True, timeout=600, check=True)
    rom = bytes((i * 13 + 5) & 0xFF for i in range(32 * 1024))
    folder = os.path.join(system32, "msxdump-wow64")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "game.rom"), "wb") as f:
        f.write(rom)
    for left in (os.path.join(prefix, "drive_c", "windows", "syswow64", "msxdump-wow64"),):
        shutil.rmtree(left, ignore_errors=True)  # only the real System32 holds it
    failures = []
    with tempfile.TemporaryDirectory(prefix="msxdump-wow64-") as work:
        with open(os.path.join(work, "softwaredb.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<softwaredb>\n<software><title>Wow</title>'
                    '<system>MSX</system><company>M</company><year>1986</year><country>JP</country><dump>'
                    '<original value="true">GoodMSX</original><rom><hash>%s</hash></rom></dump></software>\n'
                    '</softwaredb>\n' % hashlib.sha1(rom).hexdigest())
        database = "Z:" + os.path.realpath(work).replace("/", "\\") + "\\softwaredb.xml"
        for what, target in (("the folder", "C:\\windows\\system32\\msxdump-wow64"),
                             ("the image", "C:\\windows\\system32\\msxdump-wow64\\game.rom")):
            done = subprocess.run([WINE, program, "--db", database, "--json", target], env=env, capture_output=True,
                                  timeout=300)
            lines = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines() if line.strip()]
            sizes = [line["image"]["size"] for line in lines if "image" in line and "size" in line["image"]]
            ok = done.returncode == 0 and sizes == [len(rom)]
            print(("ok   " if ok else "FAIL ") + "%s in System32 is read (%d: %s)" %
                  (what, done.returncode, done.stderr.decode("utf-8", "replace").strip()[:200]))
            if not ok:
                failures.append(what)
    shutil.rmtree(folder, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
