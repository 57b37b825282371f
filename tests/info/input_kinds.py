#!/usr/bin/env python3
"""msxdump-info against what is not a file, where a file is expected.

Usage: input_kinds.py [EMULATOR...] PROGRAM

A FIFO without a writer, a socket, a device node, a loop of symbolic links, a name too
long, an unreadable folder and a file past the size limit, each named on the command
line, found in a folder or named by a run report: every run ends on its own (a hang is
a failure), says of each what it is, goes on with the rest, and counts what it could not
read. --extract, even with --force, never replaces a device or a FIFO, and its name is
judged before any database is read. POSIX only: Windows has none of these kinds at a name.
"""
import hashlib
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def check_inputs_never_block(run, path, folder, rom, long_name):
    """What is not a file, named, in a folder or named by a report: said with its kind, counted, never waited on."""
    # Named on the command line: each refused in words, a.rom reported all the same.
    cases = [  # (name, what the error line says of it)
        ("p.rom", "the image p.rom cannot be read: it is a FIFO, not a file."),
        ("s.rom", "the image s.rom cannot be read: it is a socket, not a file."),
        ("/dev/null", "the image /dev/null cannot be read: it is a device, not a file."),
        ("loop1.rom", "the image loop1.rom cannot be opened (a loop of symbolic links)."),
        (long_name, "the image %s cannot be opened (the name is too long)." % long_name),
        ("big.rom", "the image big.rom is too large (more than 64 MiB)."),
    ]
    result = run("--json", "a.rom", *[name for name, _ in cases])
    check(result is not None, "a run over a FIFO, a socket, a device and the rest ends on its own")
    if result is not None:
        status, out, err = result
        lines = [json.loads(line) for line in out.splitlines() if line.strip()]
        check(status == 2, "exit status 2 (%d)" % status)
        check(any(line.get("image", {}).get("size") == len(rom) for line in lines if isinstance(line, dict)),
              "a.rom is still reported")
        for name, words in cases:
            check("msxdump-info: " + words in err, "%s: %s" % (name[:20], words[:70]))
        tally = lines[-1].get("summary", lines[-1])
        check('"unreadable":%d' % len(cases) in out.replace(" ", ""),
              "the count line counts the %d unreadable (%s)" % (len(cases), json.dumps(tally)[:200]))

    # The size limit is seen before reading: the oversize file is never read in.
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    run("big.rom")
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    check(peak < 48 * 1024 or "MSXDUMP_SANITIZED" in os.environ, "an oversize file is refused unread (peak %d KiB, before %d KiB)" % (peak, before))

    # Found in a folder: the FIFO and the socket are unreadable files of the
    # collection; an unreadable subfolder is counted too.
    os.mkdir(path("coll"))
    os.mkdir(path("coll/locked"))
    with open(path("coll/a.rom"), "wb") as f:
        f.write(rom)
    os.mkfifo(path("coll/p.rom"))
    os.chmod(path("coll/locked"), 0)
    as_other_user = os.geteuid() == 0 and shutil.which("setpriv") is not None
    if as_other_user:
        os.chmod(folder, 0o755)
        for name in ("a.rom", "softwaredb.xml", "coll/a.rom"):
            os.chmod(path(name), 0o644)
        os.chmod(path("coll"), 0o755)
    locked = os.geteuid() != 0 or as_other_user
    for arguments in (["coll"], ["--json", "coll"]):
        result = run(*arguments, as_other_user=as_other_user)
        check(result is not None, "%s: a folder with a FIFO in it ends on its own" % " ".join(arguments))
        if result is None:
            continue
        status, out, err = result
        check(status == 2, "%s: exit status 2 (%d)" % (" ".join(arguments), status))
        check("the image coll/p.rom cannot be read: it is a FIFO, not a file." in err,
              "%s: the FIFO in the folder is named with its kind" % " ".join(arguments))
        unreadable = 2 if locked else 1
        if locked:
            check("the folder coll/locked cannot be read in full (permission denied)." in err,
                  "%s: the locked folder is named, with the reason" % " ".join(arguments))
        if "--json" in arguments:
            # Every file counts once, the locked folder too: count is the sum of the others.
            tally = json.loads(out.splitlines()[-1])["files"] if out.strip() else {}
            counted = (tally.get("unreadable") == unreadable and
                       tally.get("count") == sum(v for k, v in tally.items() if k != "count"))
        else:
            counted = "%d files: 1 good" % (1 + unreadable) in out and "%d unreadable" % unreadable in out
        check(counted, "%s: the count line counts %d unreadable, in its sum too (%s)"
              % (" ".join(arguments), unreadable, out.splitlines()[-1:]))
    os.chmod(path("coll/locked"), 0o755)

    # Named by a run report: its image is a FIFO.
    report = {"tool": "msxdump", "version": "1", "exit": {"status": 0, "meaning": "a complete dump was saved"},
              "image": {"path": "p.rom", "size": len(rom), "crc32": "00000000",
                        "sha1": hashlib.sha1(rom).hexdigest()}}
    with open(path("run.json"), "w") as f:
        json.dump(report, f)
    result = run("--report", "run.json")
    check(result is not None and result[0] == 2 and "it is a FIFO, not a file" in result[2],
          "a report naming a FIFO as its image: refused, no hang (%s)" % (result and result[2].strip()))



def check_extract_never_replaces_what_is_not_a_file(run, path):
    # --extract never replaces what is not a regular file, --force or not; the name is
    # judged before any database is read (the database named here does not exist).
    os.mknod(path("dev.rom"), 0o600 | 0o020000, os.makedev(1, 3)) if os.geteuid() == 0 else None
    targets = [("p.rom", "is a FIFO, not a regular file"), ("coll", "is a folder"),
               ("loop1.rom", "is a symbolic link")]
    if os.path.exists(path("dev.rom")):
        targets.append(("dev.rom", "is a device, not a regular file"))
    for target, words in targets:
        for force in ([], ["--force"]):
            result = run("--db", "missing.xml", "--extract", target, *force, "a.rom")
            check(result is not None and result[0] == 2 and "--extract cannot write %s" % target in result[2]
                  and words in result[2] and "missing.xml" not in result[2],
                  "--extract %s %s: refused before the database (%s)" %
                  (target, " ".join(force), result and result[2].strip()))
    check(os.path.exists(path("p.rom")) and not os.path.isfile(path("p.rom")), "the FIFO is still a FIFO")
    if os.path.exists(path("dev.rom")):
        check(not os.path.isfile(path("dev.rom")), "the device node is still a device node")


def main():
    command = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[1:]]
    rom = bytes((i * 7 + 3) & 0xFF for i in range(32 * 1024))
    with tempfile.TemporaryDirectory(prefix="msxdump-info-kinds-") as folder:
        def path(name):
            return os.path.join(folder, name)

        def run(*arguments, as_other_user=False):
            """Runs the program with a small database of its own (unless another is named);
            None when it did not end in time."""
            database = [] if "--db" in arguments else ["--db", "softwaredb.xml"]
            try:
                # Root reads any folder: a locked one is tried as another user.
                other = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if as_other_user else []
                done = subprocess.run(other + command + database + list(arguments), cwd=folder,
                                      capture_output=True, timeout=30)
            except subprocess.TimeoutExpired:
                return None
            return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

        with open(path("softwaredb.xml"), "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<softwaredb>\n<software><title>T</title>'
                    '<system>MSX</system><company>M</company><year>1986</year><country>JP</country><dump>'
                    '<original value="true">GoodMSX</original><rom><hash>%s</hash></rom></dump></software>\n'
                    '</softwaredb>\n' % hashlib.sha1(rom).hexdigest())
        with open(path("a.rom"), "wb") as f:
            f.write(rom)
        os.mkfifo(path("p.rom"))
        server = socket.socket(socket.AF_UNIX)
        server.bind(path("s.rom"))
        os.symlink("loop2.rom", path("loop1.rom"))
        os.symlink("loop1.rom", path("loop2.rom"))
        with open(path("big.rom"), "wb") as f:  # sparse: costs no disk
            f.truncate(64 * 1024 * 1024 + 8192)
        long_name = "n" * 300 + ".rom"

        check_inputs_never_block(run, path, folder, rom, long_name)
        check_extract_never_replaces_what_is_not_a_file(run, path)
        server.close()

    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
