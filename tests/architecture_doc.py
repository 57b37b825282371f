#!/usr/bin/env python3
"""docs/architecture.md names, for each promise of README, the function that keeps it
and the test that attacks it. Each named function must be defined in the file named
beside it, and each named test must be in its file, so that the page never sends a
reader to something that has moved or gone. Its list of the files that may include a
system header is the whole list: any other file of src/ and sim/ that includes one fails."""
import fnmatch
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent


def system_header_problems(page):
    section = page.split("## System headers", 1)[1].split("\n## ", 1)[0]
    allowed = [glob for line in section.splitlines() if line.startswith("- ")
               for glob in re.findall(r"`([^`]+)`", line.split(":", 1)[0])]
    if not allowed:
        return ["no file is allowed a system header"]
    problems = []
    for path in sorted(p for top in ("src", "sim") for p in (ROOT / top).rglob("*") if p.suffix in (".cpp", ".h")):
        name = path.relative_to(ROOT).as_posix()
        if any(fnmatch.fnmatch(name, glob) for glob in allowed):
            continue
        for header in re.findall(r"^\s*#\s*include\s*<([^>]*[./][^>]*)>", path.read_text(encoding="utf-8"), re.M):
            problems.append(f"{name} includes the system header <{header}> and is not listed under System headers")
    return problems


def main():
    page = (ROOT / "docs" / "architecture.md").read_text(encoding="utf-8")
    section = page.split("## Where each promise is kept", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("| ") and not line.startswith("| Promise")]
    problems = []
    for row in rows:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        if len(cells) != 3:
            problems.append(f"a row without three cells: {row}")
            continue
        promise, kept_by, attacked_by = cells
        for cell, kind in ((kept_by, "function"), (attacked_by, "test")):
            # `name` (file) or `a` and `b` (file): every name before a file is in that file.
            pairs = re.findall(r"((?:`[^`]+`(?: and |, | / )?)+) \(([^)]+\.(?:cpp|py))", cell)
            if not pairs:
                problems.append(f"{promise}: no {kind} with its file")
            for names, file in pairs:
                path = ROOT / file.split(":")[0].strip()
                if not path.exists():
                    problems.append(f"{promise}: {file} does not exist")
                    continue
                text = path.read_text(encoding="utf-8")
                for name in re.findall(r"`([^`]+)`", names):
                    short = name.split(".")[-1]
                    if kind == "function" and not re.search(rf"^[^\s/].*\b{re.escape(short)}\(", text, re.M):
                        problems.append(f"{promise}: {name} is not defined in {file}")
                    elif kind == "test" and not re.search(rf"\b{re.escape(short)}\b", text):
                        problems.append(f"{promise}: {name} is not in {file}")
    if not rows:
        problems.append("no promise is listed")
    problems += system_header_problems(page)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
