"""An empty card-reader slot is passed over before any file on it is opened: on Windows
opening one asks the system for the missing medium. The drive's folder is missing (a
drive without its medium); msxdump runs under strace, which shows every path it opens.
A slot whose folder is there but empty is the control: its T-DRIVER.DMP is looked for,
which shows that the trace sees such opens.

Usage: empty_slot_probe.py MSXDUMP
"""

import os
import shutil
import subprocess
import sys
import tempfile


def opened_paths(msxdump, drives, folder):
    trace = os.path.join(folder, "trace")
    env = dict(os.environ, MSXDUMP_DRIVES=drives)
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, msxdump, "--no-wait"],
                   cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60, check=False)
    with open(trace, encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    if shutil.which("strace") is None:
        print("skipped: strace is not installed")
        return 77
    msxdump = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="msxdump-slot-") as folder:
        empty = os.path.join(folder, "empty-slot")
        trace = opened_paths(msxdump, f"D={empty}", folder)
        if "empty-slot/T-DRIVER.DMP" in trace:
            raise SystemExit("a file on the drive without its medium was opened:\n" + trace)
        os.mkdir(empty)
        if "empty-slot/T-DRIVER.DMP" not in opened_paths(msxdump, f"D={empty}", folder):
            raise SystemExit("the control failed: no open of T-DRIVER.DMP on a drive with a medium")
    print("ok   the empty slot was passed over unopened")
    return 0


if __name__ == "__main__":
    sys.exit(main())
