"""Runs the real msxdump program against msxdump-sim mounted in a temporary folder.

The same scenarios serve every build: a Build object knows how to start the program
(natively, or under Wine for the Windows executable) and how to show the simulated
device to it as a removable drive.
"""

import contextlib
import os
import random
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

BANK_SIZE = 0x10000
BANK_COUNT = 32
IMAGE_SIZE = BANK_SIZE * BANK_COUNT
FIRMWARE = "SIMDEV FW 1.02"
LABEL = "MSXDEV"
RUN_TIMEOUT = 120
# The exit status that valgrind gives a wrapped program with memory errors or leaks.
MEMCHECK_ERROR = 99


def make_cartridge(seed):
    """A 2 MiB cartridge of seeded random bytes, every bank different."""
    rng = random.Random(seed)
    return rng.randbytes(IMAGE_SIZE)


def progress(banks=BANK_COUNT):
    """The count msxdump writes over itself as each bank is settled, "1/32 dumped\r" on."""
    return "".join(f"{i}/{banks} dumped\r" for i in range(1, banks + 1))


def first_progress(banks=BANK_COUNT):
    """The first bank's count, which shows that the reads have begun."""
    return f"1/{banks} dumped".encode()


def incomplete_line(failed_banks, banks=BANK_COUNT):
    return f"Dump incomplete: {failed_banks} of {banks} banks failed.\n"


def incomplete_pattern(banks=BANK_COUNT):
    """The line of an incomplete dump, its count of failed banks the group."""
    return re.compile(rf"^Dump incomplete: (\d+) of {banks} banks failed\.$", re.M)


def extra_reads_pattern(banks=BANK_COUNT):
    """--verify's summary line of an image that is somewhere, its count of banks read
    more than twice the group."""
    return re.compile(rf"^Verify: (\d+) of {banks} banks needed extra reads\. ", re.M)


NOTHING_READ = "Nothing was read from the cartridge, so no image was saved.\n"
REFUSED = "The device refused the commands (write-protected?)\n"


def expected_output(label=LABEL, firmware=FIRMWARE, saved=True, failed_banks=0,
                    file="msx_dump.rom", reason=None, kept=None, refused=False, findings="",
                    verify_tail="", nothing_read=None, warning="", earlier=None, banks=BANK_COUNT):
    """file: where the image goes; an incomplete one goes beside an earlier msx_dump.rom.
    reason, kept: for an image that did not reach file, the reason given and the full
    path where it was kept (None: nowhere). refused: every command was refused.
    findings: the --verify lines on bad banks; verify_tail: its closing lines.
    nothing_read: no bank was read (default: every bank failed). warning: what a plain run
    says of the image as a whole, without its "Warning: ". earlier: the numbered name that
    a different earlier image at file was moved to. banks: the image's bank count."""
    if nothing_read is None:
        nothing_read = failed_banks == banks
    text = "start dump.\n--Device information--\n"
    text += f"Driver label: {label}\nDevice firmware: {firmware}\n\r\n"
    text += progress(banks) + "\n" + findings
    if nothing_read:
        text += NOTHING_READ
    else:
        text += f'Save file "{file}" ' + ("success.\n" if saved else "error.\n")
        if earlier:
            text += f'The file that was at "{file}" is kept as "{earlier}".\n'
        if not saved:
            text += f"Reason: {reason}. " + (f'The image is kept as "{kept}".\n' if kept else
                                              "The image could not be kept anywhere else either.\n")
    if failed_banks:
        text += incomplete_line(failed_banks, banks)
    if refused:
        text += REFUSED
    if warning:
        text += f"Warning: {warning}\n"
    text += verify_tail + "press any key to exit.\n"
    return text


VERIFY_CAVEAT = ("Two reads that agree are not yet a good dump: a dead contact reads the same "
                 "wrong bytes every time.\n")


def shell_word(word, windows):
    """word as the program quotes it in a command to paste: as it is when it holds only
    letters, digits and ._-/:+, (and \\ on Windows), else in double quotes on Windows
    and single quotes elsewhere."""
    plain = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/:+,")
    if windows:
        plain.add("\\")
    if word and all(c in plain for c in word):
        return word
    if windows:
        return '"' + word.replace('"', '\\"') + '"'
    return "'" + word.replace("'", "'\\''") + "'"


def verify_tail(image, extra_reads, saved_file=None, windows=False, banks=BANK_COUNT):
    """The closing lines of msxdump --verify for this image (None: no image is anywhere,
    so no checksums). windows: the program is the Windows build, which quotes the file
    for Windows' shells. banks: the image's bank count."""
    import hashlib
    import zlib
    text = f"Verify: {extra_reads} of {banks} banks needed extra reads."
    if image is not None:
        text += f" Image CRC-32 {zlib.crc32(image):08X}, SHA-1 {hashlib.sha1(image).hexdigest()}."
    text += "\n" + VERIFY_CAVEAT
    if saved_file:
        text += f"To check the image against the known dumps, run: msxdump-info {shell_word(saved_file, windows)}\n"
    return text


NO_DEVICE_OUTPUT = "start dump.\nCan not open dump device.\n"
BUSY_OUTPUT = "start dump.\nThe dump device is in use by another dump.\n"


def is_mounted(path):
    target = os.path.realpath(path)
    with open("/proc/self/mounts", encoding="utf-8") as mounts:
        return any(line.split()[1] == target for line in mounts)


# Every scenario's device refuses direct reads and writes outside whole sectors, as real
# media do. Wine cannot pass direct I/O through to the device, so for the Windows build
# the device holds every read and write to it (wine.py says so).
SECTOR_ALIGNED = "--sector-aligned"


class Simulator:
    """msxdump-sim mounted on a folder, for the length of a with-block."""

    def __init__(self, sim_exe, mount_point, rom_file, options=(), log_file=None):
        self.mount_point = Path(mount_point)
        self.log_file = Path(log_file) if log_file else self.mount_point.parent / "sim.log"
        # The label file lets Wine show the same label as the native build, which takes
        # the last part of the mount point.
        self.command = [str(sim_exe), str(self.mount_point), "--rom", str(rom_file),
                        "--firmware", FIRMWARE, "--log", str(self.log_file),
                        "--label", self.mount_point.name, SECTOR_ALIGNED, *options]
        self.process = None

    def __enter__(self):
        self.mount_point.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(self.command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while not (is_mounted(self.mount_point) and
                   (self.mount_point / "T-DRIVER.DMP").exists()):
            if self.process.poll() is not None:
                raise RuntimeError("msxdump-sim failed: " + self.process.stderr.read().decode())
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("msxdump-sim did not mount in time")
            time.sleep(0.02)
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process and self.process.stderr:
            self.process.stderr.close()
        if is_mounted(self.mount_point):
            subprocess.run(["fusermount3", "-u", "-z", str(self.mount_point)], check=False)

    def __exit__(self, *exc):
        self.stop()
        return False

    def events(self):
        if not self.log_file.exists():
            return []
        return self.log_file.read_text(encoding="utf-8").splitlines()


def start_command(command, workdir, env=None, stderr=subprocess.DEVNULL):
    """Starts a program with its standard input and output on pipes; the caller ends it."""
    return subprocess.Popen(command, cwd=workdir, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=stderr)


def read_until(process, marker, timeout=RUN_TIMEOUT):
    """What the process printed up to and including marker (bytes); fails on a timeout
    or when the process ends first."""
    seen = b""
    deadline = time.monotonic() + timeout
    while marker not in seen:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise AssertionError(f"{marker!r} not printed in time; got {seen!r}")
        ready, _, _ = select.select([process.stdout], [], [], remaining)
        if ready:
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"the program ended before printing {marker!r}; got {seen!r}")
            seen += chunk
    return seen


def run_command(command, workdir, stdin, env=None):
    """Runs a program to its end with stdout and stderr captured. stdin: the bytes it
    reads, or None for a closed standard input."""
    closed = stdin is None
    return subprocess.run(command, cwd=workdir, env=env, input=stdin,
                          stdin=subprocess.DEVNULL if closed else None,
                          preexec_fn=(lambda: os.close(0)) if closed else None,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT, check=False)


@contextlib.contextmanager
def left_running(process):
    """A program started with its input and output on pipes (start), left to run for the
    block; at the block's end, however it ends, its input is closed, so that the program
    ends, and it is waited for: its exit status is process.returncode afterwards."""
    try:
        yield process
    finally:
        process.stdin.close()
        process.wait(timeout=RUN_TIMEOUT)
        process.stdout.close()


class Build:
    """What the scenarios ask of msxdump, natively or under Wine: the two differ only in
    how a program is started (run_with_arguments, start) and what it shows of paths."""

    def run(self, workdir, drives, stdin=b""):
        """drives: list of (letter, folder, type). Returns (exit status, stdout bytes).
        stdin: the bytes the program reads, or None for a closed standard input."""
        return self.run_program(self.exe, workdir, drives, stdin)

    def run_program(self, exe, workdir, drives, stdin=b""):
        status, out, _ = self.run_with_arguments(workdir, drives, (), stdin, exe)
        return status, out


def build_of(kind, exe, wrapper=()):
    """The build a scenario script was given: "native", or "windows" under Wine."""
    if kind == "native":
        return NativeBuild(os.path.abspath(exe), wrapper)
    import wine
    return wine.WineBuild(os.path.abspath(exe))


class NativeBuild(Build):
    name = "native"

    def __init__(self, exe, wrapper=()):
        """wrapper: a command that the program runs under, such as valgrind and its options."""
        self.exe = Path(exe)
        self.wrapper = list(wrapper)

    def run_with_arguments(self, workdir, drives, arguments, stdin=b"", exe=None):
        """Returns (exit status, stdout bytes, stderr bytes)."""
        done = run_command([*self.wrapper, str(exe or self.exe), *arguments], workdir, stdin,
                           self.environment(drives, workdir))
        if done.returncode == MEMCHECK_ERROR:
            raise AssertionError("memory errors:\n" + done.stderr.decode(errors="replace"))
        return done.returncode, done.stdout, done.stderr

    def start(self, workdir, drives, arguments=(), exe=None, stderr=subprocess.DEVNULL):
        """Starts the program and leaves it running, its input and output on pipes."""
        return start_command([*self.wrapper, str(exe or self.exe), *arguments], workdir,
                             self.environment(drives, workdir), stderr)

    @staticmethod
    def environment(drives, workdir=None):
        env = dict(os.environ)
        env["MSXDUMP_DRIVES"] = ";".join(f"{letter}={folder},{kind}"
                                         for letter, folder, kind in drives)
        # The user's Documents folder, where an image goes that its folder cannot take:
        # the workspace's, never the real one.
        if workdir is not None:
            env["XDG_DOCUMENTS_DIR"] = str(Path(workdir).resolve().parent / "documents")
        return env

    def expected_label(self, folder):
        return Path(folder).name

    def documents(self, workspace):
        """The folder that the program takes for the user's Documents folder."""
        return workspace.documents

    def shown_path(self, path):
        """A file's full path as the program prints it."""
        return str(path)


class Workspace:
    """A temporary folder holding the cartridge file, mount points and the work folder."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="msxdump-e2e-"))
        self.work = self.root / "work"
        self.work.mkdir()
        self.documents = self.root / "documents"
        self.documents.mkdir()

    def cartridge(self, seed=1):
        data = make_cartridge(seed)
        rom = self.root / "cartridge.rom"
        rom.write_bytes(data)
        return data, rom

    def folder(self, *parts):
        path = self.root.joinpath(*parts)
        path.mkdir(parents=True, exist_ok=True)
        return path

    def snapshot(self, folder=None):
        """Every file under the folder with its content, to show that nothing changed."""
        base = Path(folder or self.work)
        return {str(p.relative_to(base)): p.read_bytes()
                for p in sorted(base.rglob("*")) if p.is_file()}

    def cleanup(self):
        for mounted in [m for m in self.root.rglob("*") if m.is_dir() and is_mounted(m)]:
            subprocess.run(["umount", "-l", str(mounted)], check=False)
        shutil.rmtree(self.root, ignore_errors=True)


def can_mount_tmpfs():
    return os.geteuid() == 0 and shutil.which("mount") is not None


def mount_tmpfs(path, size):
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(path)], check=True)
    return path


def remount_read_only(path):
    subprocess.run(["mount", "-o", "remount,ro", str(path)], check=True)
