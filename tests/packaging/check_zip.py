"""Checks a Windows ZIP of msxdump: the programs are there, and the README, the license,
the Windows guide and the report's fields are there as text with CRLF line ends, each
the same text as its source in the repository.

Usage: check_zip.py ZIP...
"""

import sys
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
PROGRAMS = ["msxdump.exe", "msxdump-info.exe"]
TEXTS = {"README.txt": "README.md", "LICENSE.txt": "LICENSE", "windows.txt": "docs/windows.md",
         "report.txt": "docs/report.md"}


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
            want = (SOURCE_DIR / source).read_bytes().replace(b"\r\n", b"\n")
            if data.replace(b"\r\n", b"\n") != want:
                problems.append(f"{text} is not the text of {source}")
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
