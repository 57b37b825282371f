#!/usr/bin/env python3
"""docs/architecture.md names, for each promise of README, the function that keeps it
and the test that attacks it. Each named function must be defined in the file named
beside it, and each named test must be in its file, so that the page never sends a
reader to something that has moved or gone."""
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent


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
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
