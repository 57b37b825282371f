#!/usr/bin/env python3
"""Attacks msxdump-info's cache of earlier findings as a real machine would.

Usage: cache_scenarios.py PROGRAM

Each scenario runs the real program over a small folder with its own cache folder
($XDG_CACHE_HOME) and checks that the report is the one a run without the cache prints:
a file changed within the same second to the same size, or replaced by another of the
same size and times; a store cut short, altered, or written by another version; two
runs at once; a store that cannot be put in place (rename failing, as on a full or
read-only disk); a cache folder that is another user's, open to others, or a symbolic
link. Where strace is installed it also shows that a rescan opens no image.
"""
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

KIB = 1024
MAGIC = b"msxdump-info findings\n"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def run(program, cache, *arguments, prefix=()):
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    if prefix:
        # A sanitized build's leak check cannot run under a tracer (strace).
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    return subprocess.run(list(prefix) + [program] + list(arguments), env=env, capture_output=True)


def opened_images(program, cache, folder, db):
    """The image files a run opens, as strace sees them; None without strace."""
    strace = shutil.which("strace")
    if strace is None:
        return None
    log = os.path.join(cache, "..", "strace.log")
    run(program, cache, "--db", db, folder, prefix=(strace, "-f", "-qq", "-e", "trace=open,openat", "-o", log))
    with open(log) as f:
        return [line for line in f if ".rom" in line]


def store_path(cache):
    return os.path.join(cache, "msxdump", "info-cache.bin")


def reseal(body):
    """A store's body with its trailing SHA-1 made right again."""
    return body + hashlib.sha1(body).digest()


def make_cache(top, name):
    path = os.path.join(top, name)
    os.mkdir(path)
    return path

def test_a_rescan_prints_the_same_report_without_reading(program, top, folder, db, roms, expected):
    fresh_cache = lambda name: make_cache(top, name)
    # A rescan: the same report, and no image opened where strace can tell.
    cache = fresh_cache("rescan")
    first = run(program, cache, "--db", db, folder)
    second = run(program, cache, "--db", db, folder)
    check(first.stdout == expected.stdout and second.stdout == expected.stdout, "a rescan prints the same report")
    check(oct(os.stat(os.path.join(cache, "msxdump")).st_mode & 0o777) == "0o700", "the cache folder is private")
    opened = opened_images(program, cache, folder, db)
    if opened is not None:
        check(opened == [], "a rescan opens no image: %s" % opened[:2])

    # The store used as it stands: an edit that keeps it whole shows in the report,
    # which proves the store is what a rescan believes.
    with open(store_path(cache), "rb") as f:
        store = f.read()
    forged = reseal(store[:-20].replace(b"Verdict", b"Verdicx"))
    with open(store_path(cache), "wb") as f:
        f.write(forged)
    check(b"Verdicx" in run(program, cache, "--db", db, folder).stdout, "a whole store is believed")
    # Another version's store, whole and sealed, is not.
    version_at = len(MAGIC) + 4
    (length,) = struct.unpack_from("<I", forged, version_at)
    other = forged[:version_at] + struct.pack("<I", 5) + b"0.0.0" + forged[version_at + 4 + length:-20]
    with open(store_path(cache), "wb") as f:
        f.write(reseal(other))
    check(run(program, cache, "--db", db, folder).stdout == expected.stdout, "another version's store is ignored")
    # Cut short or altered without its seal: ignored, and a good one written again.
    for what, damage in (("cut short", lambda b: b[:len(b) // 2]), ("altered", lambda b: b.replace(b"Verdicx", b"Verdicy"))):
        with open(store_path(cache), "wb") as f:
            f.write(damage(forged))
        out = run(program, cache, "--db", db, folder)
        check(out.stdout == expected.stdout, "a store %s is ignored" % what)
        check(run(program, cache, "--db", db, folder).stdout == expected.stdout, "after a store %s, a good one" % what)
    with open(store_path(cache), "rb") as f:
        check(f.read().startswith(MAGIC), "the store is rebuilt")
    return expected


def test_any_change_of_a_file_or_database_is_seen(program, top, folder, db, roms, expected):
    fresh_cache = lambda name: make_cache(top, name)
    # A file changed within the same second to the same size, its times put back, and
    # one replaced by another file of the same size and times: both seen.
    cache = fresh_cache("changes")
    run(program, cache, "--db", db, folder)
    target = os.path.join(folder, "0.rom")
    status = os.stat(target)
    with open(target, "r+b") as f:
        f.write(roms[4] * 8)
    os.utime(target, ns=(status.st_atime_ns, status.st_mtime_ns))
    changed = run(program, cache, "--db", db, folder)
    check(changed.stdout != expected.stdout and b"Game 0" not in changed.stdout,
          "a file rewritten in place with its size and times kept is seen")
    replacement = os.path.join(folder, "new.tmp")
    with open(replacement, "wb") as f:
        f.write(roms[0] * 8)
    os.utime(replacement, ns=(status.st_atime_ns, status.st_mtime_ns))
    os.replace(replacement, target)
    check(run(program, cache, "--db", db, folder).stdout == expected.stdout,
          "a file replaced by another of the same size and times is seen")

    # A new database is a new context.
    cache = fresh_cache("database")
    run(program, cache, "--db", db, folder)
    with open(db) as f:
        text = f.read()
    with open(db, "w") as f:
        f.write(text.replace("Game 1<", "Game One<"))
    check(b"Game One" in run(program, cache, "--db", db, folder).stdout, "an edited database is seen")
    with open(db, "w") as f:
        f.write(text)
    expected = run(program, fresh_cache("none2"), "--no-cache", "--db", db, folder)
    return expected


def test_runs_at_once_and_a_failed_rename_leave_a_whole_store(program, top, folder, db, roms, expected):
    fresh_cache = lambda name: make_cache(top, name)
    # Two runs at once, from an empty cache: each prints the right report, and the
    # store left behind is whole.
    cache = fresh_cache("racing")
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    racing = [subprocess.Popen([program, "--db", db, folder], env=env, stdout=subprocess.PIPE) for _ in range(4)]
    outputs = [p.communicate()[0] for p in racing]
    check(all(out == expected.stdout for out in outputs), "runs at once each print the right report")
    check(run(program, cache, "--db", db, folder).stdout == expected.stdout, "the store runs at once leave is whole")
    check(not [n for n in os.listdir(os.path.join(cache, "msxdump")) if n.endswith(".tmp")], "no temporary is left")

    # The store cannot be put in place: the report is right, nothing is left over, the
    # old store stays.
    strace = shutil.which("strace")
    if strace is not None:
        cache = fresh_cache("rename")
        out = run(program, cache, "--db", db, folder,
                  prefix=(strace, "-f", "-qq", "-o", os.devnull, "-e", "trace=rename,renameat,renameat2",
                          "-e", "inject=rename,renameat,renameat2:error=EIO"))
        check(out.returncode == 0 and out.stdout == expected.stdout, "a store that cannot be renamed costs no report")
        check(os.listdir(os.path.join(cache, "msxdump")) == [], "and leaves nothing behind")

        # A run killed as it puts its store in place (SIGKILL at the rename) leaves the
        # old store as it was, and the runs after it report right.
        cache = fresh_cache("killed")
        run(program, cache, "--db", db, folder)
        with open(store_path(cache), "rb") as f:
            before = f.read()
        killed = run(program, cache, "--json", "--db", db, folder,
                     prefix=(strace, "-f", "-qq", "-o", os.devnull, "-e", "trace=rename,renameat,renameat2",
                             "-e", "inject=rename,renameat,renameat2:signal=SIGKILL"))
        check(killed.returncode != 0, "the run was killed at its rename (status %d)" % killed.returncode)
        with open(store_path(cache), "rb") as f:
            check(f.read() == before, "a run killed at its rename leaves the old store as it was")
        check(run(program, cache, "--db", db, folder).stdout == expected.stdout, "and the next run reports right")
        # Its temporary is left; the next run that writes removes it once it is an hour
        # old, and never a younger one, which may be another run's.
        left = [n for n in os.listdir(os.path.join(cache, "msxdump")) if n.endswith(".tmp")]
        check(len(left) == 1, "the killed run left its temporary: %s" % left)
        young = os.path.join(cache, "msxdump", "info-cache.bin.1-2.tmp")
        with open(young, "wb") as f:
            f.write(b"another run's")
        hour_ago = time.time() - 3700
        for name in left:
            os.utime(os.path.join(cache, "msxdump", name), (hour_ago, hour_ago))
        run(program, cache, "--json", "--db", db, folder)
        remaining = sorted(n for n in os.listdir(os.path.join(cache, "msxdump")) if n.endswith(".tmp"))
        check(remaining == ["info-cache.bin.1-2.tmp"], "a stale temporary is removed, a young one kept: %s" % remaining)
    return expected


def test_an_untrusted_cache_folder_is_not_used(program, top, folder, db, roms, expected):
    fresh_cache = lambda name: make_cache(top, name)
    # A cache folder that cannot be trusted is not used, and nothing is written in it.
    link_target = fresh_cache("elsewhere")
    untrusted = [("a symbolic link", lambda path: os.symlink(link_target, path)),
                 ("open to others", lambda path: (os.mkdir(path), os.chmod(path, 0o777)))]
    if os.geteuid() == 0:
        untrusted.append(("another user's", lambda path: (os.mkdir(path, 0o700), os.chown(path, 65534, 65534))))
    else:
        print("skip another user's cache folder: needs root to make one")
    for what, make in untrusted:
        cache = fresh_cache("untrusted-" + what.split()[-1].strip("'s"))
        make(os.path.join(cache, "msxdump"))
        out = run(program, cache, "--db", db, folder)
        check(out.returncode == 0 and out.stdout == expected.stdout, "a cache folder %s: the same report" % what)
        check(b"cache of earlier findings is not used" in out.stderr, "a cache folder %s: said so" % what)
        real = os.path.realpath(os.path.join(cache, "msxdump"))
        check(os.listdir(real) == [], "a cache folder %s: nothing written there" % what)
    return expected


def main():
    program = sys.argv[1]
    top = tempfile.mkdtemp(prefix="msxdump-cache-")
    try:
        folder = os.path.join(top, "dumps")
        os.mkdir(folder)
        rng = random.Random(5)
        roms = [rng.randbytes(16 * KIB) for _ in range(6)]
        entries = "".join("<software><title>Game %d</title><company>Maker</company><year>1987</year>"
                          "<dump><rom><hash>%s</hash></rom></dump></software>\n" % (i, hashlib.sha1(r).hexdigest())
                          for i, r in enumerate(roms[:4]))
        db = os.path.join(top, "db.xml")
        with open(db, "w") as f:
            f.write("<?xml version=\"1.0\"?>\n<softwaredb>\n" + entries + "</softwaredb>\n")
        for i, rom in enumerate(roms):
            with open(os.path.join(folder, "%d.rom" % i), "wb") as f:
                f.write(rom * 8)
        # A file changed in the last seconds is not kept: the folder settles first.
        time.sleep(3.2)

        def fresh_cache(name):
            return make_cache(top, name)

        expected = run(program, fresh_cache("none"), "--no-cache", "--db", db, folder)
        check(expected.returncode == 0, "a run without the cache succeeds")
        check(not os.path.exists(os.path.join(top, "none", "msxdump")), "--no-cache makes no cache folder")

        expected = test_a_rescan_prints_the_same_report_without_reading(program, top, folder, db, roms, expected)
        expected = test_any_change_of_a_file_or_database_is_seen(program, top, folder, db, roms, expected)
        expected = test_runs_at_once_and_a_failed_rename_leave_a_whole_store(program, top, folder, db, roms, expected)
        expected = test_an_untrusted_cache_folder_is_not_used(program, top, folder, db, roms, expected)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("cache_scenarios: %d failing" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
