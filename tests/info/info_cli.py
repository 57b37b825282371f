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
import shutil
import subprocess
import sys
import tempfile
import threading
import zlib

KIB = 1024
IMAGE_SIZE = 2048 * KIB

failures = []
checks = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    checks.append(what)
    if not condition:
        failures.append(what)


def write_all(fd, data):
    """Feeds a pipe; a reader that stops early (a refusal) is its own check's business."""
    view = memoryview(data)
    try:
        while view:
            view = view[os.write(fd, view):]
    except BrokenPipeError:
        pass
    os.close(fd)


def under_wine(command):
    return os.path.basename(command[0]) == "wine-run"


def windows_path(path):
    """The name under which a Windows program under Wine sees a Unix path (drive Z:)."""
    return "Z:" + path.replace("/", "\\")


def set_wine_documents(command, folder):
    """Points the Documents folder of the Wine prefix's user at folder (a Windows path),
    or back at its default when folder is None."""
    build = os.path.dirname(command[1])
    while not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        build = os.path.dirname(build)
    prefix = subprocess.run([command[0], "--prefix", build],
                            capture_output=True, text=True, timeout=300, check=True).stdout.strip()
    reg = os.path.join(prefix, "drive_c", "windows", "system32", "reg.exe")
    # Back: the folder that scripts/wine-run makes the prefix's Documents folder.
    value = folder or "%USERPROFILE%\\\u30c9\u30ad\u30e5\u30e1\u30f3\u30c8"
    subprocess.run([command[0], reg, "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                    "/v", "Personal", "/t", "REG_EXPAND_SZ", "/d", value, "/f"],
                   capture_output=True, timeout=300, check=True)


def check_unicode_names(folder, run, rom, image, database, command):
    """Names with \u00e9 and kana, as a file dropped on the program passes them: the image,
    --extract, the report's path in text and JSON, and the database found in a home or
    Documents folder with such a name."""
    dumps = "Dumps \u00e9t\u00e9"
    os.mkdir(os.path.join(folder, dumps))
    name = dumps + "/\u30ab\u30bb\u30c3\u30c8.rom"
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(image))
    status, out, err = run("--db", "softwaredb.xml", "--json", name)
    report = json.loads(out) if status == 0 else {}
    check(status == 0 and report.get("image", {}).get("path") == name and len(report.get("matches", [])) == 1,
          "a kana name in a folder with \u00e9 is read, and JSON carries it (%d: %s)" % (status, err.strip()))
    status, out, _ = run("--db", "softwaredb.xml", name)
    check(status == 0 and name in out, "the text report prints the name as UTF-8")
    extracted = dumps + "/\u30b2\u30fc\u30e0 \u00e9.rom"
    status, _, err = run("--db", "softwaredb.xml", "--extract", extracted, name)
    path = os.path.join(folder, extracted)
    check(status == 0 and os.path.exists(path) and open(path, "rb").read() == rom,
          "--extract writes to a kana name (%d: %s)" % (status, err.strip()))

    home = os.path.join(folder, "\u30db\u30fc\u30e0 \u00e9t\u00e9")
    share = os.path.join(home, ".openMSX", "share") if not under_wine(command) else os.path.join(home, "openMSX", "share")
    os.makedirs(share)
    with open(os.path.join(share, "softwaredb.xml"), "wb") as f:
        f.write(database.encode("utf-8"))
    if under_wine(command):
        set_wine_documents(command, windows_path(home))
        try:
            status, out, err = run(name)
        finally:
            set_wine_documents(command, None)
    else:
        status, out, err = run(name, env=dict(os.environ, HOME=home))
    found = status == 0 and "Known ROMs found: 1" in out
    check(found, "the database is found in a Documents (home) folder with a Japanese name (%d%s)"
          % (status, "" if found else ": " + (out + err).strip()[-300:]))


def check_run_report(folder, run, image, other):
    """--report: the image named by msxdump's report, found beside it, checked against its
    hashes, and the report carried into the --json document."""
    os.mkdir(os.path.join(folder, "runs"))
    with open(os.path.join(folder, "runs", "dump.rom"), "wb") as f:
        f.write(image)

    def report_of(data, path="dump.rom", status=0, meaning="a complete dump was saved"):
        image_field = None if path is False else {
            "path": path, "saved": True, "size": len(data), "crc32": "%08X" % zlib.crc32(data),
            "sha1": hashlib.sha1(data).hexdigest()}
        return {"tool": "msxdump", "version": "0.1.0", "os": "Linux", "start_time": "2026-12-15T16:20:05.123Z",
                "duration_seconds": 4.391, "verify": False,
                "device": {"drive": "E", "label": "MSXDEV", "firmware": "SIMDEV FW 1.02 \u00e9"},
                "read": None, "banks": [], "image": image_field,
                "exit": {"status": status, "meaning": meaning}}

    def write_report(name, text):
        with open(os.path.join(folder, "runs", name), "w", encoding="utf-8") as f:
            f.write(text)
        return "runs/" + name

    good = report_of(image)
    name = write_report("report.json", json.dumps(good, indent=2))
    status, out, err = run("--db", "softwaredb.xml", "--json", "--report", name)
    document = json.loads(out) if status == 0 else {}
    check(status == 0 and document.get("run_report") == good and len(document.get("matches", [])) == 1 and
          document["image"]["path"] == "runs/dump.rom",
          "--report: the image beside the report is identified; --json carries the report (%s)" % err.strip())
    status, out, err = run("--db", "softwaredb.xml", "--report", name)
    check(status == 0 and "Report    runs/report.json: exit 0, a complete dump was saved" in out and
          "Image     runs/dump.rom" in out and "Known ROMs found: 1" in out, "--report: the text report names it")

    status, out, err = run("--report", write_report("other.json", json.dumps(report_of(other))))
    check(status == 2 and out == "" and "is not the one the report" in err and hashlib.sha1(other).hexdigest() in err,
          "--report: an image whose SHA-1 is not the report's exits 2 and says so (%s)" % err.strip())
    status, out, err = run("--report", write_report("kept.json", json.dumps(report_of(image, path=None,
                           status=2, meaning="the image could not be saved at its name"))))
    check(status == 2 and out == "" and "names no image" in err, "--report: a report that names no image exits 2")
    faults = [("a cut-off", json.dumps(good)[:-40], "is not valid JSON"),
              ("another tool's", json.dumps({"tool": "other"}), "is not an msxdump report"),
              ("an empty", "", "is not valid JSON")]
    for what, text, message in faults:
        status, out, err = run("--report", write_report("bad.json", text))
        check(status == 2 and out == "" and message in err, "--report: %s report exits 2 (%s)" % (what, err.strip()))
    status, out, err = run("--report", "runs/absent.json")
    check(status == 2 and "runs/absent.json cannot be opened" in err, "--report: a missing report exits 2")
    status, _, err = run("--report", name, "msx_dump.rom")
    check(status == 2 and "Usage:" in err, "--report with an image as well is refused")


def mame_list(softwares):
    """A msx1_cart list of (name, data area attributes, [(chip, rom attributes)])."""
    entries = ""
    for name, area, chips in softwares:
        roms = "".join('<rom name="%s" %s/>' % (chip, attributes) for chip, attributes in chips)
        entries += ('<software name="%s"><description>%s</description><year>1988</year><publisher>Maker</publisher>'
                    '<part name="cart" interface="msx_cart"><feature name="slot" value="ascii16"/>'
                    '<dataarea name="rom" %s>%s</dataarea></part></software>\n' % (name, name.title(), area, roms))
    return ('<?xml version="1.0"?>\n<!DOCTYPE softwarelist SYSTEM "softwarelist.dtd">\n'
            '<softwarelist name="msx1_cart" description="MSX1 cartridges">\n%s</softwarelist>\n' % entries)


def check_hostile_layouts(folder, run):
    """MAME lists whose layouts no real cartridge has: the entry is left out with one line
    naming the list, the entry and the reason, and nothing is found or extracted from it,
    in time and memory in proportion to the image (4 GiB areas were once allocated)."""
    random.seed(41)
    low, high = (bytes(random.getrandbits(8) for _ in range(16 * KIB)) for _ in range(2))
    image = low + high
    with open(os.path.join(folder, "two-chips.rom"), "wb") as f:
        f.write(image)

    def chip(data, offset):
        return 'size="%d" crc="%08x" sha1="%s" offset="%s"' % (len(data), zlib.crc32(data), hashlib.sha1(data).hexdigest(),
                                                               offset)

    chips = [("low.ic1", chip(low, "0")), ("high.ic2", chip(high, "0x4000"))]
    cases = [
        ("huge", 'size="4294967295"', chips, "is not a number up to 64 MiB"),
        ("wide", 'size="0x80000000"', chips, "is not a number up to 64 MiB"),
        ("wrap", 'size="32768"', [chips[0], ("high.ic2", chip(high, "0xffffc000"))], "is not a number up to 64 MiB"),
        ("wrapped", 'size="32768"', [chips[0], ("high.ic2", chip(high, "0x100004000"))], "is not a number up to 64 MiB"),
        ("small", 'size="256"', chips, "does not lie inside its data area of 256 bytes"),
        ("short", 'size="16384"', chips, "does not lie inside its data area of 16384 bytes"),
        ("nosize", "", chips, "its rom data area gives no size"),
        ("negative", 'size="-32768"', chips, "is not a number up to 64 MiB"),
        ("chipless", 'size="32768"', [chips[0], ("high.ic2", 'crc="%08x" sha1="%s" offset="0x4000"' % (
            zlib.crc32(high), hashlib.sha1(high).hexdigest()))], 'the chip "high.ic2" gives no size'),
        # A value of a thousand digits is quoted cut short, on a line of its own.
        ("longsize", 'size="32768"', [chips[0], ("high.ic2", chip(high, "0x4000").replace('size="16384"', 'size="%s"' % (
            "9" * 1000)))], '\'s size, "' + "9" * 64 + '...", is not a number up to 64 MiB'),
    ]
    for name, area, layout, reason in cases:
        lists = os.path.join(folder, "lists-" + name)
        os.mkdir(lists)
        with open(os.path.join(lists, "msx1_cart.xml"), "w") as f:
            f.write(mame_list([(name, area, layout)]))
        out_name = "extract-%s.rom" % name
        status, out, err = run("--mame", "lists-" + name, "--extract", out_name, "two-chips.rom")
        lines = [line for line in err.splitlines() if "left out" in line]
        check(status == 2 and len(lines) == 1 and len(lines[0]) < 400 and
              os.path.join("lists-" + name, "msx1_cart.xml") in lines[0] and
              'software "%s"' % name in lines[0] and reason in lines[0] and "No known ROM found" in out and
              not os.path.exists(os.path.join(folder, out_name)),
              "a list whose %s layout no cartridge has leaves it out, saying why, and extracts nothing (%d: %s)"
              % (name, status, err.strip()[-300:]))
    # The same chips laid out as a cartridge has them are found whole and extracted as they are.
    lists = os.path.join(folder, "lists-whole")
    os.mkdir(lists)
    with open(os.path.join(lists, "msx1_cart.xml"), "w") as f:
        f.write(mame_list([("whole", 'size="32768"', chips)]))
    status, out, err = run("--mame", "lists-whole", "--extract", "extract-whole.rom", "two-chips.rom")
    with open(os.path.join(folder, "extract-whole.rom"), "rb") as f:
        extracted = f.read() if status == 0 else b""
    check(status == 0 and extracted == image and "left out" not in err and "Chip      low.ic1" in out,
          "the chips laid out in a data area of their size are found whole and extracted as they are (%d: %s)"
          % (status, err.strip()))
    # A DAT's size is read in 64 bits too: 4 GiB plus 32 KiB is not 32 KiB.
    with open(os.path.join(folder, "sizes.dat"), "w") as f:
        f.write('clrmamepro ( name "Sizes" )\ngame ( name "Wide" rom ( name "w.rom" size 4295000064 crc %08x ) )\n'
                'game ( name "Right" rom ( name "r.rom" size 32768 crc %08x ) )\n' % (zlib.crc32(image), zlib.crc32(image)))
    status, out, err = run("--dat", "sizes.dat", "--lookup", "%08x" % zlib.crc32(image))
    check(status == 0 and 'left out game "Wide"' in err and "Right" in out and "Wide" not in out,
          "a DAT entry of a size past 64 MiB is left out, saying so (%d: %s)" % (status, err.strip()))


def check_names_shown_safely(folder, command):
    """A file name holding a line end and a C1 control cannot forge a line of the text
    report or split an error, and a name that is not UTF-8 can be opened from the JSON.
    POSIX names only: Windows allows neither in a name."""
    forged = b"x.rom\nVerdict   good, from openMSX\xc2\x9b2J"
    latin1 = b"caf\xe9.rom"
    with open(os.path.join(os.fsencode(folder), forged), "wb") as f:
        f.write(b"\xff" * 16 * KIB)
    with open(os.path.join(os.fsencode(folder), latin1), "wb") as f:
        f.write(b"\x00" * 16 * KIB)

    def run_bytes(*arguments):
        done = subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    status, out, _ = run_bytes("--db", "softwaredb.xml", forged)
    lines = out.split(b"\n")
    check(status == 0 and b"Image     x.rom\\x0AVerdict   good, from openMSX\\u009B2J" in lines and
          not any(line.startswith(b"Verdict   good") for line in lines),
          "a line end in a file name is shown escaped and forges no line (%d)" % status)
    status, out, err = run_bytes("--db", "softwaredb.xml", forged + b".absent")
    check(status == 2 and err.count(b"\n") == 1 and b"x.rom\\x0AVerdict" in err,
          "the error about a file whose name holds a line end is one line (%r)" % err)
    status, out, err = run_bytes("--db", "softwaredb.xml", "--json", latin1, forged)
    documents = [json.loads(line) for line in out.splitlines()] if status == 0 else []
    images = [d["image"] for d in documents if "image" in d]
    opened = [open(os.path.join(os.fsencode(folder), bytes.fromhex(i["path_hex"])), "rb").read(1) if "path_hex" in i
              else None for i in images]
    check(len(images) == 2 and opened[0] == b"\x00" and images[0]["path"] == "caf\ufffd.rom" and
          images[1]["path"] == forged.decode() and "path_hex" not in images[1],
          "JSON gives a name that is not UTF-8 in path_hex, from which it opens (%s)" % images)


def check_out_of_memory(command):
    """A DAT whose entries take more memory than the process may have is refused by name,
    with status 2, never an abort; with the memory it needs it reads. The sanitizers'
    shadow memory does not fit under an address space limit, and emulators differ."""
    if os.environ.get("MSXDUMP_SANITIZED") or not shutil.which("prlimit"):
        print("skip the address space limit: sanitized build or no prlimit")
        return
    with tempfile.TemporaryDirectory(prefix="msxdump-info-memory-") as folder:
        path = os.path.join(folder, "many.dat")
        with open(path, "w") as f:
            f.write('clrmamepro ( name "Many" )\n')
            f.writelines('game ( name "G%07d" rom ( name r size 8192 crc %08x ) )\n' % (i, i) for i in range(300000))
        arguments = ["--dat", path, "--lookup", "%08x" % 299999]
        done = subprocess.run(["prlimit", "--as=%d" % (80 * 1024 * 1024)] + command + arguments,
                              capture_output=True, timeout=120)
        err = done.stderr.decode("utf-8", "replace")
        check(done.returncode == 2 and err == "msxdump-info: DAT file %s cannot be read: there is not enough memory "
              "for its entries.\n" % path, "a DAT that does not fit in 80 MiB is refused by name, not aborted (%d: %s)"
              % (done.returncode, err.strip()[-200:]))
        done = subprocess.run(command + arguments, capture_output=True, timeout=120)
        check(done.returncode == 0 and b"G0299999" in done.stdout, "with the memory it needs, the same DAT reads")


def main():
    command = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[1:]]
    emulated = len(command) > 1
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

        def run(*arguments, env=None):
            done = subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=120,
                                  env=env)
            # Windows writes its text lines with CR LF.
            return (done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"),
                    done.stderr.decode("utf-8", "replace"))

        write("msx_dump.rom", bytes(image))
        write("other.rom", bytes(other))
        write("softwaredb.xml", database.encode("utf-8"))

        status, out, err = run("--db", "softwaredb.xml")
        check(status == 0, "report of the default image exits 0 (%d: %s)" % (status, err.strip()))
        if under_wine(command):
            check("give the hash folder of a MAME installation with --mame DIR" in out + err and
                  "/usr/share" not in out + err, "on Windows the MAME lists are asked for with --mame DIR")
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
            for arguments in (["--db", "softwaredb.xml"], ["--json", "--compare", "msx_dump.rom", "other.rom"]):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(command + arguments, cwd=folder, stdout=full,
                                          stderr=subprocess.PIPE, timeout=120)
                err = done.stderr.decode("utf-8", "replace")
                check(done.returncode == 2 and "could not be written" in err,
                      "a report to a full disk exits 2 and says so (%s: %d)" % (" ".join(arguments), done.returncode))
        else:
            print("skip a report to a full disk: this system has no /dev/full")

        status, out, _ = run("--compare", "msx_dump.rom", "msx_dump.rom")
        check(status == 0 and "identical" in out, "identical images exit 0")
        status, out, _ = run("--json", "--compare", "msx_dump.rom", "other.rom")
        comparison = json.loads(out) if status == 1 else {}
        banks = [bank["index"] for bank in comparison.get("differing_banks", [])]
        check(status == 1 and banks == [5, 9], "differing images exit 1 and name banks 5 and 9")

        check_unicode_names(folder, run, rom, image, database, command)
        if not under_wine(command):
            # openMSX reads its user's data from $OPENMSX_USER_DATA when it is set: a copy in
            # ~/.openMSX/share is then not read, nor any other it would not read.
            home = os.path.join(folder, "home")
            os.makedirs(os.path.join(home, ".openMSX", "share"))
            os.makedirs(os.path.join(folder, "user-data"))
            with open(os.path.join(home, ".openMSX", "share", "softwaredb.xml"), "w", encoding="utf-8") as f:
                f.write(database)
            environment = dict(os.environ, HOME=home, OPENMSX_SYSTEM_DATA=os.path.join(folder, "system-data"))
            status, out, _ = run("msx_dump.rom", env=environment)
            check(status == 0 and "Known ROMs found: 1" in out, "the personal database in ~/.openMSX/share is read")
            environment["OPENMSX_USER_DATA"] = os.path.join(folder, "user-data")
            status, out, _ = run("msx_dump.rom", env=environment)
            check(status == 0 and "Known ROMs found" not in out and
                  os.path.join(folder, "user-data", "softwaredb.xml") in out,
                  "with OPENMSX_USER_DATA set, only the database there is looked for, as openMSX does")
        check_run_report(folder, run, bytes(image), bytes(other))
        check_hostile_layouts(folder, run)
        if not under_wine(command):
            check_names_shown_safely(folder, command)

        status, out, err = run("--db", "absent.xml")
        check(status == 2 and "absent.xml cannot be opened (no such file)." in err and out == "",
              "a database named with --db that cannot be read exits 2")
        status, _, err = run("absent.rom")
        check(status == 2 and "absent.rom cannot be opened (no such file)" in err, "an unreadable image exits 2, saying why")

        # A collection: every file, each JSON document on a line of its own, then the count;
        # two files are two reports, not a comparison, and the databases still count.
        os.mkdir(os.path.join(folder, "shelf"))
        write("shelf/copy.rom", bytes(image))
        write("shelf/other.rom", bytes(other))
        status, out, err = run("--db", "softwaredb.xml", "--json", "msx_dump.rom", "shelf")
        lines = out.splitlines()
        documents = [json.loads(line) for line in lines] if status == 0 else []
        # Windows joins a folder's files with a backslash.
        check(len(documents) == 4 and [d["image"]["path"].replace("\\", "/") for d in documents[:3]] ==
              ["msx_dump.rom", "shelf/copy.rom", "shelf/other.rom"] and
              documents[3] == {"files": {"count": 3, "good": 3, "alternative": 0, "modified": 0, "bad": 0,
                                         "unknown": 0, "unreadable": 0}},
              "a file and a folder: one JSON document per file and per line, then the count (%d: %s)" % (status, err.strip()))
        status, out, _ = run("--db", "softwaredb.xml", "msx_dump.rom", "other.rom")
        check(status == 0 and out.count("\nImage     ") == 2 and "identical" not in out and
              out.endswith("Files     2 files: 2 good, 0 alternative, 0 modified, 0 bad, 0 unknown, 0 unreadable\n"),
              "two images are both identified, with the databases, and counted")

        # A cut-off image is identified with a warning.
        write("cut.rom", bytes(image[:1000000]))
        status, out, _ = run("--db", "softwaredb.xml", "cut.rom")
        check(status == 0 and "Warning   1000000 bytes is not a whole number of 8 KiB blocks" in out,
              "a 1,000,000-byte image is warned of")
        status, _, err = run("--bogus")
        check(status == 2 and "Usage:" in err, "bad usage exits 2 with the usage")
        for option in ("--help", "-h", "/?"):
            status, out, _ = run(option)
            check(status == 0 and out.startswith("Usage: msxdump-info"), "%s prints the usage and exits 0" % option)
        status, out, _ = run("--version")
        check(status == 0 and out.startswith("msxdump-info ") and out.count("\n") == 1, "--version prints one line")

        # Standard input and pipes are read to their end, whatever size they claim.
        def run_input(arguments, data):
            done = subprocess.run(command + arguments, cwd=folder, input=data, capture_output=True, timeout=120)
            return (done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"),
                    done.stderr.decode("utf-8", "replace"))

        status, out, err = run_input(["--db", "softwaredb.xml", "-"], bytes(image))
        check(status == 0 and "Size      2097152 bytes (2 MiB)" in out and "Found at  0x004000, 32 KiB" in out,
              "- reads the whole image from a pipe on standard input (%d: %s)" % (status, err.strip()))
        status, out, _ = run_input(["--json", "--compare", "-", "other.rom"], bytes(image))
        check(status == 1 and json.loads(out)["images"][0]["size"] == IMAGE_SIZE,
              "- compared with a file: the whole pipe is read and the difference seen")
        status, _, err = run_input(["-"], b"\xff" * (64 * 1024 * 1024 + 1))
        check(status == 2 and "too large" in err, "a pipe past the size limit is refused, not cut short")
        if not emulated and os.path.exists("/dev/fd"):
            # As a shell's <(cat a.rom) <(cat b.rom): two pipes named /dev/fd/N.
            pipes = [os.pipe(), os.pipe()]
            names = ["/dev/fd/%d" % r for r, _ in pipes]
            child = subprocess.Popen(command + ["--json", "--compare"] + names, cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, pass_fds=[r for r, _ in pipes])
            for r, _ in pipes:
                os.close(r)
            writers = [threading.Thread(target=write_all, args=(w, d))
                       for (_, w), d in zip(pipes, (bytes(image), bytes(other)))]
            for t in writers:
                t.start()
            out, err = child.communicate(timeout=120)
            for t in writers:
                t.join()
            comparison = json.loads(out) if child.returncode == 1 else {}
            sizes = [i["size"] for i in comparison.get("images", [])]
            check(child.returncode == 1 and sizes == [IMAGE_SIZE, IMAGE_SIZE],
                  "two pipes named /dev/fd/N are read whole and compared (%d: %s)" % (child.returncode, err))

        # Databases named on the command line must be read; a DAT file grades what it lists.
        status, _, err = run("--dat", "absent.dat")
        check(status == 2 and "absent.dat cannot be opened" in err, "an unreadable --dat exits 2")
        write("bad.dat", ('clrmamepro ( name "Hand-made" )\ngame ( name "Quest (Japan) [b1]" rom ( name "q.rom" '
                          'size 32768 crc %08x sha1 %s ) )\n' % (zlib.crc32(rom), hashlib.sha1(rom).hexdigest())).encode())
        status, out, err = run("--db", "softwaredb.xml", "--dat", "bad.dat", "--json")
        report = json.loads(out) if status == 0 else {}
        grades = sorted((m["database"], m["grade"]) for m in report.get("matches", []))
        check(grades == [("DAT Hand-made", "bad"), ("openMSX", "good")] and report["verdict"]["grade"] == "good",
              "a [b1] in a DAT grades its match bad; the verdict is the best grade (%s)" % grades)
        status, out, _ = run("--db", "softwaredb.xml", "--dat", "bad.dat", "--lookup", "%08x" % zlib.crc32(rom))
        check(status == 0 and "DAT Hand-made" in out and "bad ([b1])" in out and "openMSX" not in out.split("\n\n")[1],
              "--lookup of a CRC-32 finds what lists it by CRC-32")
        status, out, _ = run("--db", "softwaredb.xml", "--dat", "bad.dat", "--lookup", "0x%08x" % zlib.crc32(rom))
        check(status == 0 and "DAT Hand-made" in out, "--lookup takes a CRC-32 written 0x...")
        status, _, err = run("--lookup", "12345")
        check(status == 2 and "neither a SHA-1" in err, "--lookup of a value that is no hash exits 2")

    # A database nested 2 million deep (14 MB) is refused with a clear reason, in bounded memory.
    if not emulated:
        with tempfile.TemporaryDirectory(prefix="msxdump-info-deep-") as folder:
            path = os.path.join(folder, "softwaredb.xml")
            with open(path, "w") as f:
                f.write("<softwaredb>" + "<a>" * 2000000 + "</a>" * 2000000 + "</softwaredb>")
            # Measured from a fresh process, whose only child is this run.
            measure = ("import resource, subprocess, sys; "
                       "done = subprocess.run(sys.argv[1:], capture_output=True); "
                       "sys.stderr.write(done.stderr.decode('utf-8', 'replace')); "
                       "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
            done = subprocess.run([sys.executable, "-c", measure] + command + ["--db", path, "--lookup", "0" * 40],
                                  capture_output=True, text=True, timeout=120)
            status, peak_kib = (int(x) for x in done.stdout.split())
            check(status == 2 and "elements nest more than 256 deep" in done.stderr,
                  "a database nested 2 million deep is refused, saying so (%s)" % done.stderr.strip())
            if os.environ.get("MSXDUMP_SANITIZED"):
                print("skip the peak memory (%d KiB): the sanitizers' shadow memory counts in it" % peak_kib)
            else:
                check(peak_kib < 64 * 1024, "it is read in under 64 MiB (peak %d KiB)" % peak_kib)

    if not emulated:
        check_out_of_memory(command)

    # The installed databases, found where Debian puts them: 1942 from openMSX and MAME.
    if not emulated and os.path.exists("/usr/share/openmsx/softwaredb.xml") and \
            os.path.exists("/usr/share/games/mame/hash/msx1_cart.xml"):
        done = subprocess.run(command + ["--json", "--lookup", "0733cd627467a866846e15caf1770a5594eaf4cc"],
                              capture_output=True, timeout=120, env=dict(os.environ, HOME="/nonexistent"))
        lookup = json.loads(done.stdout)["lookups"][0] if done.returncode == 0 else {}
        found = sorted((e["database"].split()[0], e["title"], e["romtype"], e["grade"]) for e in lookup.get("entries", []))
        check(found == [("MAME", "1942 (Japan)", "ASCII8", "good"), ("openMSX", "1942", "ASCII8", "good")],
              "--lookup of 1942 names it from openMSX and MAME, ASCII8 and good in each (%s)" % found)
    else:
        print("skip the installed databases: openmsx-data or mame-data is not installed, or the program is emulated")

    print("info_cli: %d checks, %d failing" % (len(checks), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
