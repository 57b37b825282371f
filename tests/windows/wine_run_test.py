"""Checks scripts/wine-run itself: a program that Wine cannot run is refused at once with
a plain message, before any Wine process starts or any prefix is made; and no process
that wine-run leaves behind (the wineserver stays up after the last program) holds the
prefix's lock.

Usage: wine_run_test.py WINE_RUN PROGRAM.exe PREFIX
PROGRAM.exe is a program of the build that prints its version with --version; PREFIX is
the build's Wine prefix.
"""

import os
import signal
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


# A wineserver found first on PATH. It notes that it ran and whether it got descriptor 9
# (wine-run's lock), then leaves a process behind holding every descriptor it was given,
# as the real server does when it stays up for the next program. It answers 1: a server
# is running already, so wine-run goes straight on to the program.
FAKE_WINESERVER = """#!/bin/bash
if [[ -e /proc/$$/fd/9 ]]; then echo lock >>"$FAKE_LOG"; else echo ran >>"$FAKE_LOG"; fi
sleep 60 &
echo $! >>"$FAKE_PIDS"
exit 1
"""


def pe_file(path, machine):
    header = bytearray(0x80)
    header[0:2] = b"MZ"
    header[60:64] = (0x40).to_bytes(4, "little")
    header[0x40:0x44] = b"PE\0\0"
    header[0x44:0x46] = machine.to_bytes(2, "little")
    path.write_bytes(bytes(header))


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    wine_run, program, prefix = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="wine-run-test-") as folder:
        folder = Path(folder)
        tools = folder / "bin"
        tools.mkdir()
        fake = tools / "wineserver"
        fake.write_text(FAKE_WINESERVER)
        fake.chmod(fake.stat().st_mode | stat.S_IXUSR)
        log, pids = folder / "wineserver.log", folder / "pids"
        environment = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}",
                           FAKE_LOG=str(log), FAKE_PIDS=str(pids))

        text = folder / "notes.txt"
        text.write_text("not a program\n")
        only_mz = folder / "stub.exe"
        only_mz.write_bytes(b"MZ" + b"\0" * 100)
        arm = folder / "arm.exe"
        pe_file(arm, 0x01C4)
        cases = [
            ("a missing program", folder / "missing.exe", "no such program"),
            ("a folder", folder, "no such program"),
            ("a text file", text, "not a Windows program"),
            ("an MZ file without a PE header", only_mz, "not a Windows program"),
            ("a program for another machine", arm, "not an x86 or x86-64 Windows program"),
        ]
        unused_prefix = folder / "prefix"
        for name, path, message in cases:
            done = subprocess.run([wine_run, str(path)], capture_output=True, text=True, timeout=60,
                                  env=dict(environment, MSXDUMP_WINEPREFIX=str(unused_prefix)))
            check(done.returncode == 125 and done.stderr.startswith("wine-run: ") and message in done.stderr,
                  f"{name} is refused with status 125 and '{message}' ({done.returncode}: {done.stderr.strip()})")
            check(not log.exists() and not unused_prefix.exists() and not Path(f"{unused_prefix}.lock").exists(),
                  f"{name}: no Wine process started and no prefix made")

        # A real run: whatever stays behind must not hold the lock.
        done = subprocess.run([wine_run, program, "--version"], capture_output=True, text=True, timeout=300,
                              env=dict(environment, MSXDUMP_WINEPREFIX=prefix))
        check(done.returncode == 0 and done.stdout.startswith("msxdump"),
              f"the program runs ({done.returncode}: {done.stdout.strip()} {done.stderr.strip()})")
        check(log.exists() and log.read_text().split() == ["ran"],
              "the wineserver that wine-run starts does not get the lock's descriptor "
              f"({log.read_text().split() if log.exists() else 'never started'})")
        free = subprocess.run(["flock", "-n", f"{prefix}.lock", "true"], timeout=30).returncode == 0
        check(free, "the prefix's lock is free while the left-behind server still runs")
        for pid in (pids.read_text().split() if pids.exists() else []):
            try:
                os.kill(int(pid), signal.SIGTERM)
            except ProcessLookupError:
                pass
    if failures:
        raise SystemExit(f"{len(failures)} check(s) failed")


if __name__ == "__main__":
    main()
