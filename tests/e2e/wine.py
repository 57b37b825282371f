"""Runs the Windows build of msxdump under Wine, for the end-to-end scenarios.

The simulated device stays a native program, mounted by harness.Simulator; WineBuild
shows its folder to the Windows program as a drive and starts the program under Wine.

- Drives: the wine-drives helper, a Windows program of the same build, asks Wine's mount
  manager to define each letter as its folder, with its type (a removable drive is what
  Wine calls a floppy). The mount manager links dosdevices/<letter>: to the folder and
  records the type under HKLM\\Software\\Wine\\Drives, as Wine's configuration tool does,
  and a running Wine session sees the change at once, with no restart. After the run the
  letters are taken away again. Wine's own Z: (the Unix root) stays: through it the
  program sees its Unix working folder as Z:\\...
- Prefix: every program runs through scripts/wine-run, in the build folder's private
  prefix, never the user's ~/.wine.
- Text: standard output of a Windows program is in text mode, so each "\\n" that it
  prints reaches the pipe as "\\r\\n". run() turns each "\\r\\n" back into "\\n", so the
  scenarios compare the text that the program printed, the same on every build (a "\\r"
  printed on its own, as by the progress count, stays).
- Documents: the prefix's Documents folder is a real folder with a Japanese name
  (scripts/wine-run), so that every scenario of the fallback to it runs, with a name
  that no ANSI code page of the West holds. The program shows it as C:\\users\\...
- Volume label: Wine reads a drive's label from a ".windows-label" file in its root.
  The simulated device serves one (msxdump-sim --label) holding its mount folder's name,
  the label that the native build reports, so both builds print the same text.
"""

import os
import subprocess
import time
from pathlib import Path

import harness
from harness import RUN_TIMEOUT, run_command, start_command

SOURCE_DIR = Path(__file__).resolve().parents[2]
# The user's Documents folder (Personal) in the test prefix, as scripts/wine-run names it.
DOCUMENTS_NAME = "ドキュメント"


class WineBuild(harness.Build):
    name = "windows"

    def __init__(self, exe):
        self.exe = Path(exe)
        # Wine opens a file with FILE_FLAG_NO_BUFFERING as an ordinary one, so the device
        # cannot tell direct reads: it holds every read and write to whole sectors.
        harness.SECTOR_ALIGNED = "--sector-aligned=always"
        self.wine_run = Path(os.environ.get("MSXDUMP_WINE_RUN", SOURCE_DIR / "scripts" / "wine-run"))
        self._prefix = None
        self.drive_tool = os.environ.get("MSXDUMP_WINE_DRIVES")
        if not self.drive_tool:
            raise RuntimeError("MSXDUMP_WINE_DRIVES must name the wine-drives program")

    def run_with_arguments(self, workdir, drives, arguments, stdin=b"", exe=None):
        """Returns (exit status, stdout bytes, stderr bytes)."""
        self._wine([self.drive_tool, *(f"{letter}={kind}:{os.path.realpath(folder)}"
                                       for letter, folder, kind in drives)])
        try:
            done = run_command([str(self.wine_run), str(exe or self.exe), *arguments], workdir, stdin)
        finally:
            if drives:
                self._wine([self.drive_tool, "--remove", *(letter for letter, _, _ in drives)])
        return (done.returncode, done.stdout.replace(b"\r\n", b"\n"),
                done.stderr.replace(b"\r\n", b"\n"))

    def start(self, workdir, drives, arguments=(), exe=None, stderr=subprocess.DEVNULL):
        """Starts the program and leaves it running, its input and output on pipes. The
        drives stay defined until a later run() with the same letters takes them away."""
        if drives:
            self._wine([self.drive_tool, *(f"{letter}={kind}:{os.path.realpath(folder)}"
                                           for letter, folder, kind in drives)])
        return start_command([str(self.wine_run), str(exe or self.exe), *arguments], workdir, stderr=stderr)

    def expected_label(self, folder):
        return Path(folder).name

    def shown_path(self, path):
        """A file's full path as the program prints it: a file of the prefix's drive C:
        as C:\\..., any other through Wine's Z:, the Unix root."""
        real = os.path.realpath(path)
        drive_c = os.path.realpath(self.prefix()) + "/drive_c"
        if real == drive_c or real.startswith(drive_c + "/"):
            return "C:" + (real[len(drive_c):] or "/").replace("/", "\\")
        return "Z:" + real.replace("/", "\\")

    def documents(self, workspace):
        """The user's Documents folder, as scripts/wine-run makes it in the prefix: a real
        folder of the prefix, with a Japanese name."""
        users = Path(self.prefix()) / "drive_c" / "users"
        for user in sorted(users.iterdir()):
            folder = user / DOCUMENTS_NAME
            if user.name != "Public" and folder.is_dir() and not folder.is_symlink():
                return Path(os.path.realpath(folder))
        raise RuntimeError(f"the Wine prefix has no Documents folder {DOCUMENTS_NAME} "
                           "(scripts/wine-run makes it)")

    def prefix(self):
        if self._prefix is None:
            self._prefix = subprocess.run([str(self.wine_run), "--prefix", str(self.build_dir())],
                                          capture_output=True, text=True, check=True).stdout.strip()
        return self._prefix

    def build_dir(self):
        return next(p for p in self.exe.parents if (p / "CMakeCache.txt").exists())

    def _wine(self, command):
        if len(command) < 2:
            return
        # Setting up the drive table is not what is tested: a start of Wine that fails
        # without a word (seen once in a few hundred under load) is tried once more.
        for attempt in range(2):
            done = subprocess.run([str(self.wine_run), *command], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=RUN_TIMEOUT, check=False)
            if done.returncode == 0 or done.stdout.strip():
                break
            time.sleep(1)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, command))} failed:\n"
                               + done.stdout.decode(errors="replace"))
