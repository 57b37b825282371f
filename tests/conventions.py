#!/usr/bin/env python3
"""The conventions every program keeps: --help, -h and --version end with status 0 and
their text on standard output, within 80 columns; a wrong option is one line on standard
error that says where to look, with status 2; the options of --help are those of the
manual page (and of the options table of a program's README, where it has one), and the
shell completion offers every one of them, and no option name as the value of one that
takes a value. A new option that misses one of these places fails here by name.

Usage: conventions.py SOURCE_DIR NAME=PROGRAM...
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(sys.argv[1]).resolve()
PROGRAMS = dict(argument.split("=", 1) for argument in sys.argv[2:])
OPTION = re.compile(r"(?<![\w-])(--[A-Za-z0-9][A-Za-z0-9-]*|-[A-Za-z]\b|/\?)")
# The README whose table of options a program's --help is held to.
README_TABLES = {"msxdump-sim": "sim/README.md"}
problems = []


def run(program, *arguments):
    done = subprocess.run([program, *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def help_options(text):
    """The options that --help lists: the first column of its option lines."""
    found = set()
    for line in text.splitlines():
        if re.match(r"\s+(-|/\?)", line):
            found.update(OPTION.findall(re.split(r"(?<=\S)\s{2,}", line.strip(), maxsplit=1)[0] + " "))
    return found


def man_options(page):
    """The options that the manual page's OPTIONS section gives a paragraph."""
    text = page.read_text(encoding="utf-8")
    section = text.split("# OPTIONS", 1)[1].split("\n# ", 1)[0]
    found = set()
    for line in section.splitlines():
        if line.startswith("*"):
            found.update(re.findall(r"\*(--?[A-Za-z0-9][A-Za-z0-9-]*|/\?)\*", line))
    return found


def help_values(text):
    """The options whose line in --help shows a value after the name ("--rom FILE")."""
    found = set()
    for line in text.splitlines():
        match = re.match(r"\s+((?:-[^\s,]*, )*-[^\s,]*) [^\s-]", line)
        if match:
            found.update(OPTION.findall(match.group(1) + " "))
    return found


def man_arguments(page):
    """The options whose manual page paragraph takes the arguments after it: "*--lookup* _HASH_..."."""
    return set(re.findall(r"^\*(--?[A-Za-z0-9-]+)\* _[A-Z_]+_\.\.\.", page.read_text(encoding="utf-8"), re.M))


def help_value_names(text):
    """The name --help gives each option's value ("--rom FILE": FILE), by option."""
    found = {}
    for line in text.splitlines():
        match = re.match(r"\s+((?:-[^\s,]*, )*-[^\s,]*) ([^\s-]\S*)", line)
        if match:
            found.update((option, match.group(2)) for option in OPTION.findall(match.group(1) + " "))
    return found


def man_value_names(page):
    """The name the manual page's OPTIONS section gives each option's value, without the
    "..." of one that takes the arguments after it."""
    section = page.read_text(encoding="utf-8").split("# OPTIONS", 1)[1].split("\n# ", 1)[0]
    found = {}
    for line in section.splitlines():
        for option, value in re.findall(r"\*(--?[A-Za-z0-9][A-Za-z0-9-]*)\* _([A-Z](?:[A-Z_]*[A-Z])?)_", line):
            found[option] = value
    return found


def readme_options(page):
    """The options that a README's table of options gives a row: the code in its first cells."""
    found = set()
    for line in page.read_text(encoding="utf-8").splitlines():
        if line.startswith("| `-"):
            found.update(OPTION.findall(" ".join(re.findall(r"`([^`]*)`", line.split("|")[1])) + " "))
    return found


def completed(name, program, words, folder):
    """What the bash completion offers for the last of words, as bash would ask for it
    (with the program first on the path, for a completion that asks the program)."""
    script = SOURCE / "completion" / "bash" / name
    function = re.search(r"complete -F (\S+) " + re.escape(name) + r"$", script.read_text(encoding="utf-8"), re.M)
    if function is None:
        return None
    line = " ".join(f"'{word}'" for word in [name, *words])
    done = subprocess.run(["bash", "-c", f'source "$0"; COMP_WORDS=({line}); COMP_CWORD={len(words)}; '
                           f'{function.group(1)}; printf "%s\\n" "${{COMPREPLY[@]}}"', str(script)],
                          cwd=folder, capture_output=True, text=True, timeout=30,
                          env={**os.environ, "PATH": f"{Path(program).resolve().parent}{os.pathsep}{os.environ['PATH']}"})
    return set(done.stdout.split())


def file_options(text):
    """The options whose value --help calls FILE."""
    return {option for line in text.splitlines() if re.match(r"\s+-", line)
            for option in re.findall(r"(--?[A-Za-z0-9][A-Za-z0-9-]*) FILE\b", line)}


def check(name, program):
    status, help_text, _ = run(program, "--help")
    for arguments in [["--help"], ["-h"], ["--version"]] + ([["/?"]] if name != "msxdump-sim" else []):
        status, out, err = run(program, *arguments)
        if status != 0 or not out or err:
            problems.append(f"{name} {' '.join(arguments)}: status {status}, {len(out)} bytes out, stderr {err!r}")
        for line in out.splitlines():
            if len(line) > 80:
                problems.append(f"{name} {' '.join(arguments)}: a line of {len(line)} columns: {line}")
    status, out, err = run(program, "--no-such-option")
    if status != 2 or out or err.count("\n") != 1 or f"{name} --help" not in err:
        problems.append(f"{name} --no-such-option: status {status}, stderr not one line naming --help: {err!r}")

    listed = help_options(help_text)
    if "--help" not in listed:
        problems.append(f"{name}: no option lines found in --help")
    page = SOURCE / "docs" / "man" / f"{name}.1.scd"
    documented = man_options(page)
    for option in sorted(listed - documented):
        problems.append(f"{name}: {option} is in --help but not in {page.relative_to(SOURCE)}")
    for option in sorted(documented - listed):
        problems.append(f"{name}: {option} is in {page.relative_to(SOURCE)} but not in --help")
    valued = man_value_names(page)
    for option, value in sorted(help_value_names(help_text).items()):
        if option in valued and valued[option] != value:
            problems.append(f"{name}: --help calls the value of {option} {value}, "
                            f"{page.relative_to(SOURCE)} calls it {valued[option]}")
    if name in README_TABLES:
        readme = SOURCE / README_TABLES[name]
        tabled = readme_options(readme)
        for option in sorted(listed - tabled):
            problems.append(f"{name}: {option} is in --help but not in the table of {README_TABLES[name]}")
        for option in sorted(tabled - listed):
            problems.append(f"{name}: {option} is in the table of {README_TABLES[name]} but not in --help")
    with tempfile.TemporaryDirectory() as folder:
        (Path(folder) / "cartridge.rom").write_bytes(b"")
        offered = completed(name, program, ["-"], folder)
        if offered is None:
            problems.append(f"completion/bash/{name} does not complete {name}")
            return
        for option in sorted(listed - offered - {"/?"}):
            problems.append(f"{name}: {option} is in --help but bash does not complete it (completion/bash/{name})")
        for option in sorted(offered - listed):
            problems.append(f"{name}: bash completes {option}, which --help does not list")
        for option in sorted(file_options(help_text)):
            if completed(name, program, [option, "car"], folder) != {"cartridge.rom"}:
                problems.append(f"{name}: bash does not complete a file name after {option}")
        for option in sorted(help_values(help_text) - man_arguments(page)):
            if completed(name, program, [option, "-"], folder) & listed:
                problems.append(f"{name}: bash offers options as the value of {option} (completion/bash/{name})")


for name, program in PROGRAMS.items():
    check(name, program)
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
