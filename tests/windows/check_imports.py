"""Checks that a Windows executable runs on a bare Windows: it must be a program for the
build's machine (32-bit x86 or x86-64) whose import table names only DLLs that every
Windows has, so that nothing of the compiler's runtime (libstdc++, libgcc, winpthread)
is needed beside it.

Usage: check_imports.py OBJDUMP i386|x86-64 EXE...
"""

import re
import subprocess
import sys

# DLLs of Windows itself: present on every installation since Windows XP.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll", "gdi32.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "ws2_32.dll", "ntdll.dll",
    "comdlg32.dll", "shlwapi.dll", "version.dll", "winmm.dll",
}


MACHINES = {"i386": "32-bit x86", "x86-64": "x86-64"}


def imports(objdump, machine, exe):
    dump = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    if not re.search(rf"file format pei-{re.escape(machine)}\b", dump):
        raise SystemExit(f"{exe}: not a {MACHINES[machine]} Windows program")
    return re.findall(r"^\s*DLL Name:\s*(\S+)\s*$", dump, re.MULTILINE)


def check(objdump, machine, exe):
    names = imports(objdump, machine, exe)
    print(f"{exe} imports: {', '.join(names)}")
    if "kernel32.dll" not in {name.lower() for name in names}:
        return f"{exe}: no import of KERNEL32.dll: the import table was not read"
    foreign = [name for name in names if name.lower() not in SYSTEM_DLLS]
    if foreign:
        return f"{exe} needs DLLs that Windows does not have: " + ", ".join(foreign)
    return None


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in MACHINES:
        raise SystemExit(__doc__)
    objdump, machine, exes = sys.argv[1], sys.argv[2], sys.argv[3:]
    problems = [problem for problem in (check(objdump, machine, exe) for exe in exes) if problem]
    if problems:
        raise SystemExit("\n".join(problems))
    print("only Windows system DLLs")


if __name__ == "__main__":
    main()
