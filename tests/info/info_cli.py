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
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archive_fixtures  # noqa: E402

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
    check(status == 2 and err.count("\n") == 1 and "msxdump-info --help" in err,
          "--report with an image as well is refused, in one line")


def peak_run(command, folder):
    """Runs command from a fresh process: its status, standard error and peak memory in KiB."""
    measure = ("import resource, subprocess, sys; "
               "done = subprocess.run(sys.argv[1:], capture_output=True); "
               "sys.stderr.write(done.stderr.decode('utf-8', 'replace')); "
               "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    done = subprocess.run([sys.executable, "-c", measure] + command, capture_output=True, text=True, timeout=120,
                          cwd=folder)
    status, peak_kib = (int(x) for x in done.stdout.split())
    return status, done.stderr, peak_kib


def json_lines(out):
    try:
        return [json.loads(line) for line in out.splitlines()]
    except ValueError:
        return []


def check_archives(command, rom, emulated):
    """ZIP (stored, deflated, zip64) and 7z sets, each member a file of its own, and the
    archives that try to do harm: a bomb, hostile names, encryption, a cut, nesting."""
    dat = ('<?xml version="1.0"?>\n<datafile><header><name>Set</name></header>\n'
           '<game name="Quest (Japan)"><description>Quest (Japan)</description>'
           '<rom name="quest.rom" size="%d" crc="%08x" sha1="%s"/></game>\n</datafile>\n'
           % (len(rom), zlib.crc32(rom), hashlib.sha1(rom).hexdigest()))
    hostile = "../\xff\xfe\x1b]\n\t.rom"  # the bytes FF FE are put in below, over the two letters
    with tempfile.TemporaryDirectory(prefix="msxdump-info-archives-") as folder:
        def write(name, data):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)

        def run(*arguments):
            done = subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=120)
            return (done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n"),
                    done.stderr.decode("utf-8", "replace"))

        write("set.dat", dat.encode())
        # openMSX's database, of one cartridge that is none of these.
        write("db.xml", ('<?xml version="1.0"?>\n<softwaredb><software><title>Other</title><dump><rom><hash>%s</hash>'
                         '</rom></dump></software></softwaredb>\n' % ("cd" * 20)).encode())
        mirrored = rom * (2048 * KIB // len(rom))
        members = [("stored.rom", rom), ("deflated.rom", mirrored), ("zip64.rom", rom),
                   ("readme.txt", b"Read me\n"), (hostile.replace("\xff\xfe", "AB"), rom)]
        whole = archive_fixtures.zip_bytes(members[:1], zipfile.ZIP_STORED)
        whole = archive_fixtures.zip_bytes(members, zip64=("zip64.rom",))
        # A name of bytes that are no UTF-8, with an escape and a line feed in it.
        whole = archive_fixtures.patch_all(whole, b"../AB", b"../\xff\xfe")
        write("set.zip", whole)
        write("stored.zip", archive_fixtures.zip_bytes(members[:1], zipfile.ZIP_STORED))
        write("set.7z", archive_fixtures.seven_zip_bytes([("seven.rom", mirrored), ("notes.txt", b"notes\n")]))
        before = sorted(os.listdir(folder))

        archives = not under_wine(command)
        if not archives:
            status, out, err = run("--dat", "set.dat", "--db", "db.xml", "--json", "set.zip")
            check(status == 2 and "this Windows build of msxdump-info reads no ZIP or 7z archive" in err and
                  json_lines(out)[-1]["files"]["archives_unread"] == 1,
                  "the Windows build says plainly that it reads no archive, and counts it apart (%d: %s)"
                  % (status, err.strip()))
            status, out, _ = run("--help")
            check("ZIP and 7z archives are not read by this build" in out, "its help says so too")
        else:
            status, out, err = run("--dat", "set.dat", "--db", "db.xml", "--json", "set.zip", "stored.zip", "set.7z")
            documents = json_lines(out)
            found = {d["image"]["path"]: ([m["title"] for m in d["matches"]], d["not_a_rom"])
                     for d in documents if "matches" in d}
            # Each form escapes the name once: the text by its escaper, JSON by its own
            # escapes with the bytes in path_hex, as for any file's name.
            shown = "set.zip/../\\xFF\\xFE\\x1B]\\x0A\\x09.rom"
            hostile_bytes = b"set.zip/../\xff\xfe\x1b]\n\t.rom"
            in_json = hostile_bytes.decode("utf-8", "replace")
            expected = {"set.zip/stored.rom": (["Quest (Japan)"], None),
                        "set.zip/deflated.rom": (["Quest (Japan)"], None),
                        "set.zip/zip64.rom": (["Quest (Japan)"], None),
                        "set.zip/readme.txt": ([], "text"),
                        in_json: (["Quest (Japan)"], None),
                        "stored.zip/stored.rom": (["Quest (Japan)"], None),
                        "set.7z/seven.rom": (["Quest (Japan)"], None),
                        "set.7z/notes.txt": ([], "text")}
            check(status == 0 and found == expected, "every member of stored, deflated, zip64 and 7z sets is a file of "
                  "its own, ARCHIVE/MEMBER (%d: %s %s)" % (status, found, err.strip()))
            hexes = [d["image"].get("path_hex") for d in documents if d.get("image", {}).get("path") == in_json]
            check(hexes == [hostile_bytes.hex()], "JSON gives a member's name as the archive holds it, its bytes in "
                  "path_hex (%s)" % hexes)
            tally = documents[-1].get("files", {}) if documents else {}
            check(tally.get("count") == 8 and tally.get("good") == 6 and tally.get("not_rom") == 2 and
                  tally.get("unknown") == 0, "the count takes the members, text apart from unknown (%s)" % tally)
            check(sorted(os.listdir(folder)) == before and not os.path.exists(os.path.join(os.path.dirname(folder), "\xff")),
                  "nothing is written from an archive, whatever its names say")
            status, out, _ = run("--dat", "set.dat", "--db", "db.xml", "set.zip")
            check(status == 0 and out.startswith("Database") and "\nImage     set.zip/stored.rom\n" in out and
                  "\nImage     " + shown + "\n" in out and "\x1b" not in out and
                  "Verdict   not a ROM: text" in out and "1 not a ROM, 0 archives not read\n" in out,
                  "a lone archive reads as a collection; a hostile name shows escaped, on one line")
            # A title with a line end, as a DAT may hold one, and the hostile member name.
            write("forging.dat", dat.replace('<game name="Quest (Japan)"', '<game name="Quest&#10;  Missing   Forged"')
                  .encode())
            status, out, _ = run("--dat", "forging.dat", "--db", "db.xml", "--audit", "set.zip")
            check(status == 0 and "\n    in      " + shown + "\n" in out and "\x1b" not in out and
                  "Quest\\x0A  Missing   Forged" in out and "\n  Missing   Forged" not in out,
                  "--audit's list shows hostile names and titles escaped, each on its line (%d: %r)" % (status, out[-300:]))

            # Archives that are damaged or that try to do harm: each said plainly, in bounded memory.
            bomb = archive_fixtures.zip_bytes([("bomb.rom", bytes(256 * 1024 * KIB))])
            write("bomb.zip", bomb)
            write("lying.zip", archive_fixtures.lie_about_sizes(bomb, 32 * KIB))
            write("locked.zip", archive_fixtures.mark_encrypted(archive_fixtures.zip_bytes([("locked.rom", rom)],
                                                                                              zipfile.ZIP_STORED)))
            two = archive_fixtures.zip_bytes([("first.rom", rom), ("second.rom", bytes(reversed(rom)))])
            write("cut.zip", two[:len(two) * 2 // 3])
            write("nested.zip", archive_fixtures.zip_bytes([("inner.zip", whole)]))
            write("text.zip", b"This file is called .zip but holds text.\n")
            write("cut.7z", archive_fixtures.seven_zip_bytes([("seven.rom", rom)])[:20000])
            write("many.zip", archive_fixtures.zip_bytes([("%d.txt" % i, b"") for i in range(65537)], zipfile.ZIP_STORED))
            cases = [  # file, status, words on standard error, count: (unreadable, archives not read, not a ROM)
                ("bomb.zip", 2, "bomb.rom is too large (more than 64 MiB)", (1, 1, 0)),
                ("lying.zip", 2, "bomb.rom is too large (more than 64 MiB)", (1, 1, 0)),
                ("locked.zip", 2, "locked.zip/locked.rom is encrypted", (1, 0, 0)),
                ("cut.zip", 2, "the ZIP archive cut.zip ", (None, 1, 0)),
                ("cut.7z", 2, "the 7z archive cut.7z ", (None, 1, 0)),
                ("nested.zip", 2, "nested.zip/inner.zip is an archive inside an archive, which is not opened", (0, 1, 0)),
                ("many.zip", 2, "many.zip holds more than 65536 files: the rest is not read", (0, 1, 65536)),
            ]
            for name, want_status, words, (unreadable, unread, not_rom) in cases:
                status, err, peak_kib = peak_run(command + ["--dat", "set.dat", "--db", "db.xml", "--json", name], folder)
                _, out, _ = run("--dat", "set.dat", "--db", "db.xml", "--json", name)
                documents = json_lines(out)
                tally = documents[-1].get("files", {}) if documents else {}
                counted = (tally.get("unreadable") if unreadable is not None else None, tally.get("archives_unread"),
                           tally.get("not_rom"))
                bounded = peak_kib < 200 * 1024 or os.environ.get("MSXDUMP_SANITIZED")
                check(status == want_status and words in err and counted == (unreadable, unread, not_rom) and bounded,
                      "%s: exit %d, says %r, counted apart, peak %d KiB (%d: %s %s)"
                      % (name, want_status, words, peak_kib, status, err.strip(), tally))
            # A set larger than any image may be is read from its file as it goes, never held whole.
            dumps = [("%02d.rom" % i, random.Random(i).randbytes(32 * KIB) * 64) for i in range(36)]
            write("large.zip", archive_fixtures.zip_bytes(dumps + [("quest.rom", rom)], zipfile.ZIP_STORED))
            status, err, peak_kib = peak_run(command + ["--dat", "set.dat", "--db", "db.xml", "--brief", "large.zip"],
                                             folder)
            _, out, _ = run("--dat", "set.dat", "--db", "db.xml", "--brief", "large.zip")
            check(status == 0 and os.path.getsize(os.path.join(folder, "large.zip")) > 72 * 1024 * KIB and
                  out.count("\n") == 37 and out.endswith("good\tQuest (Japan)\tlarge.zip/quest.rom\n") and
                  (peak_kib < 200 * 1024 or os.environ.get("MSXDUMP_SANITIZED")),
                  "a 72 MiB set is read member by member from its file (%d, peak %d KiB: %s)"
                  % (status, peak_kib, err.strip()[:200]))
            # An archive with no file in it, like an empty folder, identifies nothing.
            write("empty.zip", archive_fixtures.zip_bytes([]))
            for names, want in [(["empty.zip"], 2), (["empty.zip", "stored.zip"], 0)]:
                status, out, err = run("--dat", "set.dat", "--db", "db.xml", *names)
                check(status == want and ("no file was found to identify" in err) == (want == 2),
                      "%s: exit %d (%d: %s)" % (" ".join(names), want, status, err.strip()))
            status, out, _ = run("--dat", "set.dat", "--db", "db.xml", "--json", "text.zip")
            check(status == 0 and json_lines(out)[0].get("not_a_rom") == "text",
                  "a .zip of text is no archive, by its content: text, not a ROM")
            status, out, err = run("--dat", "set.dat", "--db", "db.xml", "--extract", "x.rom", "stored.zip")
            check(status == 2 and "not an archive" in err and not os.path.exists(os.path.join(folder, "x.rom")),
                  "--extract refuses an archive")

        # --brief: one line per file, three fields, tabs and line ends escaped.
        write("plain.rom", rom)
        write("notes.txt", b"Notes on the dumps\n")
        status, out, err = run("--dat", "set.dat", "--db", "db.xml", "--brief", "plain.rom", "notes.txt", "absent.rom")
        check(status == 2 and out == "good\tQuest (Japan)\tplain.rom\nnot-a-rom\t\tnotes.txt\nunreadable\t\tabsent.rom\n"
              and "absent.rom cannot be opened" in err, "--brief prints one line of three fields per file (%r)" % out)
        if archives:
            status, out, err = run("--dat", "set.dat", "--db", "db.xml", "--brief", "set.zip", "nested.zip", "absent.rom")
            lines = out.split("\n")
            check(status == 2 and lines[-1] == "" and all(line.count("\t") == 2 for line in lines[:-1]) and
                  lines[:-1] == ["good\tQuest (Japan)\tset.zip/stored.rom",
                                 "good\tQuest (Japan)\tset.zip/deflated.rom",
                                 "good\tQuest (Japan)\tset.zip/zip64.rom",
                                 "not-a-rom\t\tset.zip/readme.txt",
                                 "good\tQuest (Japan)\tset.zip/../\\xFF\\xFE\\x1B]\\n\\t.rom",
                                 "archive-not-read\t\tnested.zip/inner.zip",
                                 "unreadable\t\tabsent.rom"] and "absent.rom cannot be opened" in err,
                  "--brief prints one escaped line of three fields per file (%r)" % lines)

        # --audit and --fixdat: what a DAT has that the collection holds, lacks and holds twice.
        write("full.dat", (dat.replace("</datafile>", "") +
                           '<game name="Lost &amp; Found (Japan)"><description>Lost</description>'
                           '<rom name="lost.rom" size="16384" crc="0badf00d" sha1="%s"/></game>\n</datafile>\n'
                           % ("ab" * 20)).encode())
        os.mkdir(os.path.join(folder, "dumps"))
        write("dumps/a.rom", mirrored)
        write("dumps/b.rom", mirrored)
        status, out, err = run("--dat", "full.dat", "--db", "db.xml", "--json", "--audit", "--fixdat", "fix.dat",
                               "dumps", "stored.zip" if archives else "plain.rom")
        documents = json_lines(out)
        audit = next((d for d in documents if "audit" in d), {})
        dats = audit.get("audit", [{}])
        # Windows joins a folder's files with a backslash.
        held = {e["game"]: [p.replace("\\", "/") for p in e["in"]] for e in dats[0].get("held", [])}
        copies = [[p.replace("\\", "/") for p in group] for group in audit.get("duplicates", [])]
        missing = [e["game"] for e in dats[0].get("missing", [])]
        check(status == 0 and held == {"Quest (Japan)": ["dumps/a.rom at 0x000000", "dumps/b.rom at 0x000000",
                                                         "stored.zip/stored.rom" if archives else "plain.rom"]} and
              missing == ["Lost & Found (Japan)"] and copies == [["dumps/a.rom", "dumps/b.rom"]] and
              not any("matches" in d for d in documents),
              "--audit: held where, missing, and copies of one file (%d: %s %s)" % (status, audit, err.strip()))
        try:
            games = [(g.get("name"), [(r.get("name"), r.get("crc"), r.get("sha1")) for r in g.findall("rom")])
                     for g in ElementTree.parse(os.path.join(folder, "fix.dat")).getroot().findall("game")]
        except (OSError, ElementTree.ParseError) as error:
            games = str(error)
        check(games == [("Lost & Found (Japan)", [("lost.rom", "0badf00d", "ab" * 20)])],
              "--fixdat writes a Logiqx DAT of the missing entries only (%s)" % (games,))
        first = open(os.path.join(folder, "fix.dat"), "rb").read()
        status, _, err = run("--dat", "full.dat", "--db", "db.xml", "--fixdat", "fix.dat", "plain.rom")
        check(status == 2 and "fix.dat already exists (--force replaces it)" in err and
              open(os.path.join(folder, "fix.dat"), "rb").read() == first, "--fixdat never replaces a file unasked")
        status, _, err = run("--dat", "full.dat", "--db", "db.xml", "--fixdat", "full.dat", "--force", "plain.rom")
        check(status == 2 and "which the run reads" in err and b"Found" in open(os.path.join(folder, "full.dat"), "rb").read(),
              "--fixdat --force never writes over a DAT it reads")
        if not emulated:
            os.symlink("target.txt", os.path.join(folder, "link.dat"))
            write("target.txt", b"keep me\n")
            status, _, err = run("--dat", "full.dat", "--db", "db.xml", "--fixdat", "link.dat", "plain.rom")
            check(status == 2 and open(os.path.join(folder, "target.txt"), "rb").read() == b"keep me\n",
                  "--fixdat refuses a link at its name, and writes nothing through it (%s)" % err.strip())
            status, _, err = run("--dat", "full.dat", "--db", "db.xml", "--fixdat", "link.dat", "--force", "plain.rom")
            check(open(os.path.join(folder, "target.txt"), "rb").read() == b"keep me\n",
                  "--fixdat --force never writes through a link to the file it points to (%d: %s)"
                  % (status, err.strip()))

        # Options that cannot go together are refused before anything is read.
        for arguments, words in [(["--brief", "--json"], "--brief and --json"),
                                 (["--brief", "--audit", "--dat", "set.dat"], "--brief and --audit"),
                                 (["--audit"], "--audit needs at least one DAT file"),
                                 (["--fixdat", "f.dat", "--dat", "set.dat", "--extract", "g.rom"], "--audit extracts"),
                                 (["--brief", "--lookup", "0" * 40], "not with --lookup"),
                                 (["--force", "a.rom", "b.rom"], "--extract and --force take one image")]:
            status, _, err = run(*arguments)
            check(status == 2 and words in err, "%s is refused: %s" % (" ".join(arguments), err.strip()[:100]))


def check_progress(command, image):
    """The progress line: on a terminal's standard error, erased at the end; never in a pipe."""
    import pty
    with tempfile.TemporaryDirectory(prefix="msxdump-info-progress-") as folder:
        os.mkdir(os.path.join(folder, "dumps"))
        for i in range(3):
            with open(os.path.join(folder, "dumps", "%d.rom" % i), "wb") as f:
                f.write(bytes(image[:64 * KIB * (i + 1)]))
        with open(os.path.join(folder, "db.xml"), "w") as f:
            f.write('<softwaredb><software><title>T</title><dump><rom><hash>%s</hash></rom></dump></software>'
                    '</softwaredb>\n' % ("cd" * 20))
        arguments = command + ["--db", os.path.join(folder, "db.xml"), "--brief", os.path.join(folder, "dumps")]
        def on_terminal(arguments):
            """Runs with standard error on a pseudo-terminal: what it showed, and standard output."""
            main_end, child_end = pty.openpty()
            done = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=child_end, stdin=subprocess.DEVNULL)
            os.close(child_end)
            seen = b""
            while True:
                try:
                    chunk = os.read(main_end, 4096)
                except OSError:  # the child has closed the terminal
                    break
                if not chunk:
                    break
                seen += chunk
            out = done.stdout.read()
            done.wait(timeout=120)
            os.close(main_end)
            return seen, out

        seen, out = on_terminal(arguments)
        last = seen.rsplit(b"\r", 2)
        check(b"3 of 3 files" in seen and b"files/s" in seen and len(last) == 3 and last[2] == b"" and
              last[1].strip(b" ") == b"" and out.count(b"\n") == 3 and b"files/s" not in out,
              "on a terminal, the progress line counts the files, with the rate, and is erased (%r)" % seen[-120:])
        seen, _ = on_terminal(arguments[:-1] + [os.path.join(folder, "dumps", "0.rom")])
        check(seen == b"", "one image shows no progress, even on a terminal (%r)" % seen[:200])
        piped = subprocess.run(arguments, capture_output=True, timeout=120)
        check(b"files/s" not in piped.stderr and b"\r" not in piped.stderr and b"of 3" not in piped.stderr,
              "into a pipe, no progress at all (%r)" % piped.stderr[:200])


def check_default_jobs(command):
    """Without --jobs, one worker per CPU that the run may use (its affinity), not one per
    CPU of the machine: seen as the threads it starts, under strace, held to one CPU and
    to two."""
    strace, taskset = shutil.which("strace"), shutil.which("taskset")
    if strace is None or taskset is None:
        print("skip the default number of jobs: strace or taskset is not installed")
        return
    cpus = sorted(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory(prefix="msxdump-info-jobs-") as folder:
        names = []
        for i in range(4):
            names.append("%d.rom" % i)
            with open(os.path.join(folder, names[-1]), "wb") as f:
                f.write(random.Random(i).randbytes(16 * KIB))
        with open(os.path.join(folder, "db.xml"), "w") as f:
            f.write('<softwaredb><software><title>Other</title><dump><rom><hash>%s</hash></rom></dump>'
                    '</software></softwaredb>\n' % ("cd" * 20))
        # A sanitized build's leak check cannot run under a tracer.
        env = dict(os.environ, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
        cases = [(cpus[:1], []), (cpus[:1], ["--jobs", "3"])] + ([(cpus[:2], [])] if len(cpus) > 1 else [])
        for held, jobs in cases:
            log = os.path.join(folder, "strace.log")
            done = subprocess.run([taskset, "-c", ",".join(map(str, held)), strace, "-f", "-qq", "-e",
                                   "trace=clone,clone3", "-o", log] + command +
                                  ["--no-cache", "--db", "db.xml"] + jobs + names,
                                  cwd=folder, env=env, capture_output=True, timeout=120)
            with open(log) as f:
                threads = sum("CLONE_THREAD" in line for line in f)
            want = int(jobs[1]) if jobs else len(held)
            check(done.returncode == 0 and threads == want, "on CPUs %s %s: %d workers (%d started, exit %d)"
                  % (held, " ".join(jobs) or "without --jobs", want, threads, done.returncode))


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

        # Files too large for the memory left, identified on worker threads: the worker's
        # failure is the run's, said as on one thread, not an abort. Sparse files cost
        # no disk.
        os.mkdir(os.path.join(folder, "large"))
        for name in ("a.rom", "b.rom"):
            with open(os.path.join(folder, "large", name), "wb") as f:
                f.truncate(60 * 1024 * 1024)
        with open(os.path.join(folder, "softwaredb.xml"), "w") as f:
            f.write('<?xml version="1.0"?>\n<softwaredb><software><title>T</title><system>MSX</system>'
                    '<dump><megarom><type>ASCII16</type><hash>%s</hash></megarom></dump></software>'
                    '</softwaredb>\n' % ("0" * 40))
        arguments = ["--no-cache", "--db", os.path.join(folder, "softwaredb.xml"), "--jobs", "2",
                     os.path.join(folder, "large")]
        done = subprocess.run(["prlimit", "--as=%d" % (150 * 1024 * 1024)] + command + arguments,
                              capture_output=True, timeout=120)
        err = done.stderr.decode("utf-8", "replace")
        check(done.returncode == 2 and err == "msxdump-info: out of memory; the run was stopped.\n",
              "a worker out of memory stops the run with its reason and status 2, not an abort (%d: %s)"
              % (done.returncode, err.strip()[-200:]))
        done = subprocess.run(command + arguments, capture_output=True, timeout=120)
        check(done.returncode == 0 and b"2 unknown" in done.stdout,
              "with the memory they need, the same files are identified")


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
        status, out, err = run("--db", "softwaredb.xml", "--extract", "game.rom", "--brief")
        check(status == 2 and out.startswith("good\t") and out.count("\n") == 1 and
              err.replace("\r\n", "\n") == "msxdump-info: not extracted: game.rom already exists (--force replaces it).\n",
              "--extract --brief: refused in one line with the reason on standard error (%d: %r)" % (status, err))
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
                                         "unknown": 0, "unreadable": 0, "not_rom": 0, "archives_unread": 0}},
              "a file and a folder: one JSON document per file and per line, then the count (%d: %s)" % (status, err.strip()))
        status, out, _ = run("--db", "softwaredb.xml", "msx_dump.rom", "other.rom")
        check(status == 0 and out.count("\nImage     ") == 2 and "identical" not in out and
              out.endswith("Files     2 files: 2 good, 0 alternative, 0 modified, 0 bad, 0 unknown, 0 unreadable, "
                           "0 not a ROM, 0 archives not read\n"),
              "two images are both identified, with the databases, and counted")

        # A cut-off image is identified with a warning.
        write("cut.rom", bytes(image[:1000000]))
        status, out, _ = run("--db", "softwaredb.xml", "cut.rom")
        check(status == 0 and "Warning   1000000 bytes is not a whole number of 8 KiB blocks" in out,
              "a 1,000,000-byte image is warned of")
        status, _, err = run("--bogus")
        check(status == 2 and err.replace("\r\n", "\n") ==
              "msxdump-info: unknown option --bogus (msxdump-info --help lists the options)\n",
              "bad usage exits 2 with one line that says where the options are")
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

    check_archives(command, rom, emulated)
    if not emulated and os.name == "posix":
        check_progress(command, image)
        check_default_jobs(command)

    print("info_cli: %d checks, %d failing" % (len(checks), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
