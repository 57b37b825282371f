#!/usr/bin/env python3
"""The conventions every program keeps: --help, -h and --version end with status 0 and
their text on standard output, within 80 columns; a wrong option is one line on standard
error that says where to look, with status 2; the options of --help are those of the
manual page (and of the options table of a program's README, where it has one), and the
shell completion offers every one of them, and no option name as the value of one that
takes a value. A new option that misses one of these places fails here by name. The
completion, which reads --help, also offers file names after a FILE, folders after a DIR,
drive letters after msxdump's --drive, the same as elsewhere after an option that takes
the arguments after it (--lookup HASH...); it asks a program named by a relative path,
and offers and prints nothing when no program answers.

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
# The README whose table of options a program's --help is held to, and the start of the
# line that leads to the program's table there (None: the README's every table).
README_TABLES = {"msxdump": ("README.md", "msxdump ("), "msxdump-info": ("README.md", "msxdump-info ("),
                 "msxdump-sim": ("sim/README.md", None)}
# The options whose value is a drive letter, and the letters the completion offers for them.
DRIVE_OPTIONS = {"msxdump": {"--drive"}}
DRIVE_LETTERS = set("DEFGHIJKLMNOPQRSTUVWXYZ")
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


def readme_options(page, lead):
    """The options that a README's table of options gives a row: the code in its first cells
    (of the table after the line that starts with lead, where there is one)."""
    lines = page.read_text(encoding="utf-8").splitlines()
    if lead is not None:
        start = next((at for at, line in enumerate(lines) if line.startswith(lead)), len(lines))
        table = next((at for at in range(start, len(lines)) if lines[at].startswith("|")), len(lines))
        end = next((at for at in range(table, len(lines)) if not lines[at].startswith("|")), len(lines))
        lines = lines[table:end]
    found = set()
    for line in lines:
        if line.startswith("| `-"):
            found.update(OPTION.findall(" ".join(re.findall(r"`([^`]*)`", line.split("|")[1])) + " "))
    return found


def completion_run(name, program, words, folder, command=None, on_path=True):
    """bash asked for the completion of the last of words, with command (the program's name
    unless told) first on the line and, when on_path, the program's folder first on the path."""
    script = SOURCE / "completion" / "bash" / name
    function = re.search(r"complete -F (\S+) " + re.escape(name) + r"$", script.read_text(encoding="utf-8"), re.M)
    if function is None:
        return None
    line = " ".join(f"'{word}'" for word in [command or name, *words])
    path = os.environ["PATH"]
    if on_path:
        path = f"{Path(program).resolve().parent}{os.pathsep}{path}"
    return subprocess.run(["bash", "-c", f'source "$0"; COMP_WORDS=({line}); COMP_CWORD={len(words)}; '
                           f'{function.group(1)}; printf "%s\\n" "${{COMPREPLY[@]}}"', str(script)],
                          cwd=folder, capture_output=True, text=True, timeout=30, env={**os.environ, "PATH": path})


def completed(name, program, words, folder, **how):
    """What the bash completion offers for the last of words (see completion_run)."""
    done = completion_run(name, program, words, folder, **how)
    return None if done is None else set(done.stdout.split())


def valued_options(text, value):
    """The options whose value --help calls value ("FILE", "DIR")."""
    return {option for line in text.splitlines() if re.match(r"\s+-", line)
            for option in re.findall(r"(--?[A-Za-z0-9][A-Za-z0-9-]*) " + value + r"\b", line)}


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
        readme, lead = README_TABLES[name]
        tabled = readme_options(SOURCE / readme, lead)
        if not tabled:
            problems.append(f"{name}: no table of options found in {readme}")
        for option in sorted(listed - tabled):
            problems.append(f"{name}: {option} is in --help but not in the table of {readme}")
        for option in sorted(tabled - listed):
            problems.append(f"{name}: {option} is in the table of {readme} but not in --help")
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
        if "/?" in completed(name, program, ["/"], folder):
            problems.append(f"{name}: bash completes /?, the spelling of --help for Windows")
        for option in sorted(valued_options(help_text, "FILE")):
            if completed(name, program, [option, "car"], folder) != {"cartridge.rom"}:
                problems.append(f"{name}: bash does not complete a file name after {option}")
        (Path(folder) / "lists").mkdir()
        for option in sorted(valued_options(help_text, "DIR")):
            if completed(name, program, [option, ""], folder) != {"lists"}:
                problems.append(f"{name}: bash does not complete a folder, and only one, after {option}")
        for option in sorted(DRIVE_OPTIONS.get(name, set())):
            if (completed(name, program, [option, ""], folder) != DRIVE_LETTERS
                    or completed(name, program, [option, "e"], folder) != {"E"}):
                problems.append(f"{name}: bash does not complete the drive letters D to Z after {option}")
        for option in sorted(help_values(help_text) - man_arguments(page)):
            if completed(name, program, [option, "-"], folder) & listed:
                problems.append(f"{name}: bash offers options as the value of {option} (completion/bash/{name})")
        for option in sorted(man_arguments(page)):
            for word in ["car", "-"]:
                if completed(name, program, [option, word], folder) != completed(name, program, [word], folder):
                    problems.append(f"{name}: bash completes {word!r} after {option} unlike another argument")
        # A program named by a relative path is asked as such; none answering: nothing at all.
        (Path(folder) / name).symlink_to(Path(program).resolve())
        if completed(name, program, ["-"], folder, command=f"./{name}", on_path=False) != offered:
            problems.append(f"{name}: bash does not complete the options of ./{name}")
        (Path(folder) / "lists" / "cartridge.rom").write_bytes(b"")
        for words in [["-"], [""], ["car"], *([option, ""] for option in sorted(help_values(help_text)))]:
            done = completion_run(name, program, words, Path(folder) / "lists", command=f"./{name}", on_path=False)
            if done.stdout.strip() or done.stderr:
                problems.append(f"{name}: with no ./{name} to ask, bash completes {words} with "
                                f"{done.stdout.split()} and prints {done.stderr!r}")


for name, program in PROGRAMS.items():
    check(name, program)
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
