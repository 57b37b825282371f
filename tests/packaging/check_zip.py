"""Checks a Windows ZIP of msxdump: the programs are there, and the README, the license,
the Windows guide, the report's fields and msxdump-info's guide are there as text with
CRLF line ends, each the same text as its source in the repository, where the texts name
each other by their names in the ZIP.

Usage: check_zip.py ZIP...
"""

import sys
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
PROGRAMS = ["msxdump.exe", "msxdump-info.exe"]
TEXTS = {"README.txt": "README.md", "LICENSE.txt": "LICENSE", "windows.txt": "docs/windows.md",
         "report.txt": "docs/report.md", "info.txt": "docs/info.md"}
# The texts name each other by their names in the ZIP (cmake/windows-package.cmake).
RENAMES = [("docs/windows.md", "windows.txt"), ("docs/report.md", "report.txt"), ("docs/info.md", "info.txt"),
           ("(info.md)", "(info.txt)"), ("(report.md)", "(report.txt)"), ("(LICENSE)", "(LICENSE.txt)")]


def problems_of(path):
    problems = []
    with zipfile.ZipFile(path) as archive:
        names = {Path(name).name: name for name in archive.namelist()}
        for program in PROGRAMS:
            if program not in names:
                problems.append(f"{program} is missing")
            elif not archive.read(names[program]).startswith(b"MZ"):
                problems.append(f"{program} is not a Windows program")
        for text, source in TEXTS.items():
            if text not in names:
                problems.append(f"{text} is missing")
                continue
            data = archive.read(names[text])
            if data.count(b"\n") != data.count(b"\r\n") or b"\r\n" not in data:
                problems.append(f"{text} does not have CRLF line ends throughout")
            want = (SOURCE_DIR / source).read_bytes()
            for old, new in RENAMES:
                want = want.replace(old.encode(), new.encode())
            want = want.replace(b"\r\n", b"\n")
            if data.replace(b"\r\n", b"\n") != want:
                problems.append(f"{text} is not the text of {source}")
            dangling = [old for old, _ in RENAMES if old.encode() in data]
            if dangling:
                problems.append(f"{text} names {', '.join(dangling)}, which the ZIP calls otherwise")
    return problems


def main():
    failed = False
    for path in sys.argv[1:]:
        problems = problems_of(path)
        for problem in problems:
            print(f"FAIL {path}: {problem}")
        if not problems:
            print(f"ok   {path}: {', '.join(PROGRAMS + list(TEXTS))}")
        failed = failed or bool(problems)
    if len(sys.argv) < 2:
        print("usage: check_zip.py ZIP...")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
