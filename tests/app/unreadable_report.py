"""A file at --report's name that cannot be read is refused, as one that is not a report
is, but with the words that it cannot be read and the system's reason: the user must not
be told that a file of theirs holds something it was never read for. Read as another
user (a file of mode 000, where root can lend the run another user) and with the
system's refusals injected by strace on the file alone. The file is left as it was.

Usage: unreadable_report.py MSXDUMP
"""

import os
import shutil
import subprocess
import sys
import tempfile

REFUSAL = ('msxdump: the report cannot be written to "%s": the file there cannot be read (%s), so it is not '
           'known to be a report of msxdump, and it is never replaced.\n')


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    msxdump = os.path.abspath(sys.argv[1])
    failures = []
    ran = 0
    with tempfile.TemporaryDirectory(prefix="msxdump-unreadable-report-") as folder:
        os.chmod(folder, 0o755)
        report = os.path.join(folder, "run.json")
        content = b'{"not": "a report"}\n'
        with open(report, "wb") as f:
            f.write(content)
        strace = ["strace", "-f", "-qq", "-o", os.devnull, "-P", report]
        cases = []
        if shutil.which("strace"):
            cases += [("no permission to open it", strace + ["-e", "trace=openat", "-e", "inject=openat:error=EACCES"],
                       "access is denied"),
                      ("a read error", strace + ["-e", "trace=read", "-e", "inject=read:error=EIO"],
                       "the disk or drive failed")]
        if os.geteuid() != 0:
            cases.append(("mode 000, the run's own user", [], "access is denied"))
        elif shutil.which("setpriv"):
            cases.append(("mode 000, another user",
                          ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"], "access is denied"))
        # LeakSanitizer cannot work under ptrace, and ends a sanitized build's run so.
        env = dict(os.environ, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
        for name, prefix, reason in cases:
            os.chmod(report, 0o000 if name.startswith("mode 000") else 0o644)
            done = subprocess.run(prefix + [msxdump, "--report", report], cwd=folder, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60, env=env)
            err = done.stderr.decode("utf-8", "replace")
            ran += 1
            os.chmod(report, 0o644)
            with open(report, "rb") as f:
                kept = f.read() == content
            if done.returncode != 2 or err != REFUSAL % (report, reason) or done.stdout or not kept:
                failures.append("%s: status %d, file kept %s, stderr %r" % (name, done.returncode, kept, err))
            else:
                print("ok   %s: refused as unreadable (%s)" % (name, reason))
    if ran == 0:
        print("skipped: neither strace nor another user to read as")
        return 77
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
