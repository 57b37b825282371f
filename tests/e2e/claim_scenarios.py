"""One device, one dump, attacked as a real machine would: while a first dump holds the
device, a second run by another user, in another mount namespace, with another TMPDIR or
umask, or with something planted at the old lock path, is told that the device is busy
and sends it nothing. And a device unmounted mid-dump gets no command in the bare folder
left behind. Native build; the cases that need root (another user, a mount namespace,
a tmpfs) skip without it.

Usage: claim_scenarios.py --msxdump EXE --sim SIM [unittest args]
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

import harness
from harness import BUSY_OUTPUT, RUN_TIMEOUT, expected_output

MSXDUMP = None
SIM = None
OTHER_USER = "msxdump-claim-test"
LOCK_FOLDER = Path("/run/lock")


def is_root():
    return os.geteuid() == 0


def other_user():
    """The uid of a second, unprivileged user, made once."""
    try:
        return pwd.getpwnam(OTHER_USER).pw_uid
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        OTHER_USER], check=True, stdout=subprocess.DEVNULL)
        return pwd.getpwnam(OTHER_USER).pw_uid


def as_other_user():
    uid = other_user()
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"]


# A private mount namespace in which /run/lock is a read-only tmpfs: lock files in the
# real /run/lock are out of sight, and none can be made.
READ_ONLY_RUN_LOCK = ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                      'mount -t tmpfs -o ro,size=64k tmpfs /run/lock && exec "$@"', "sh"]


def old_lock_path(mount_point):
    """Where a run used to keep the device's lock file: keyed by the serial that the
    platform layer gives the volume (its device and root inode)."""
    st = os.stat(mount_point)
    identity = (st.st_dev ^ (st.st_ino * 0x9E3779B97F4A7C15)) & 0xFFFFFFFFFFFFFFFF
    serial = (identity ^ (identity >> 32)) & 0xFFFFFFFF
    return LOCK_FOLDER / f"msxdump-device-{serial:08X}.lock"


class Run:
    """How one run is started: a command before the program, its environment, its umask."""

    def __init__(self, wrapper=(), env=None, umask=None):
        self.wrapper = list(wrapper)
        self.env = env or {}
        self.umask = umask

    def command(self):
        return [*self.wrapper, MSXDUMP]

    def environment(self, drives):
        env = dict(os.environ)
        env["MSXDUMP_DRIVES"] = ";".join(f"{letter}={folder},{kind}" for letter, folder, kind in drives)
        env.update(self.env)
        return env

    def preexec(self):
        if self.umask is None:
            return None
        mask = self.umask
        return lambda: os.umask(mask)

    def start(self, workdir, drives):
        return subprocess.Popen(self.command(), cwd=workdir, env=self.environment(drives),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=self.preexec())

    def run(self, workdir, drives):
        done = subprocess.run(self.command(), cwd=workdir, env=self.environment(drives),
                              input=b"", stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              preexec_fn=self.preexec(), timeout=RUN_TIMEOUT, check=False)
        return done.returncode, done.stdout.decode("latin-1")


class ClaimScenarios(unittest.TestCase):
    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        # Other users must reach the mount point and the work folders.
        os.chmod(self.space.root, 0o755)
        os.chmod(self.space.work, 0o777)
        self.cartridge, self.rom = self.space.cartridge()

    def device(self, *options):
        # allow_other: other users may use the mounted device, as with a real stick.
        extra = ("-o", "allow_other") if is_root() else ()
        return harness.Simulator(SIM, self.space.root / "media" / harness.LABEL, self.rom,
                                 (*options, *extra))

    def work_folder(self, name):
        folder = self.space.folder(name)
        os.chmod(folder, 0o777)
        return folder

    def second_run_is_turned_away(self, first, second, plant=None):
        """first holds the device at its prompt; second must be told that it is busy and
        send nothing; first ends with a whole image. plant(mount_point) prepares the
        machine once the device is mounted."""
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            if plant:
                plant(sim.mount_point)
            holder = first.start(self.space.work, drives)
            try:
                harness.read_until(holder, b"press any key to exit.", timeout=30)
                before = len(sim.events())
                status, out = second.run(self.work_folder("second"), drives)
                during = sim.events()[before:]
            finally:
                holder.stdin.close()
                holder.stdout.close()
                holder.wait(timeout=RUN_TIMEOUT)
        self.assertEqual((status, out), (1, BUSY_OUTPUT))
        self.assertEqual([e for e in during if not e.startswith("read T-DRIVER.DMP")], [],
                         "the second run may only identify the device")
        self.assertEqual(self.space.snapshot(self.space.root / "second"), {})
        self.assertEqual(holder.returncode, 0)
        self.assertEqual((self.space.work / "msx_dump.rom").read_bytes(), self.cartridge)

    def require_root(self):
        if not is_root():
            self.skipTest("needs root: another user, a mount namespace or a tmpfs")

    def test_another_user_beside_a_first_run_with_umask_077(self):
        self.require_root()
        self.second_run_is_turned_away(Run(umask=0o077), Run(wrapper=as_other_user()))

    def test_root_after_another_users_run_with_protected_regular(self):
        """fs.protected_regular=2 refuses an O_CREAT open of another user's file in a
        sticky folder, even to root."""
        self.require_root()
        setting = Path("/proc/sys/fs/protected_regular")
        try:
            saved = setting.read_text()
            setting.write_text("2\n")
        except OSError as error:
            self.skipTest(f"fs.protected_regular cannot be set here: {error}")
        self.addCleanup(setting.write_text, saved)
        self.second_run_is_turned_away(Run(wrapper=as_other_user(), umask=0o077), Run())

    def test_a_run_that_cannot_write_run_lock(self):
        self.require_root()
        self.second_run_is_turned_away(Run(), Run(wrapper=READ_ONLY_RUN_LOCK))

    def test_two_runs_with_different_temporary_folders(self):
        self.require_root()
        first_tmp, second_tmp = self.space.folder("tmp1"), self.space.folder("tmp2")
        self.second_run_is_turned_away(
            Run(wrapper=READ_ONLY_RUN_LOCK, env={"TMPDIR": str(first_tmp)}),
            Run(wrapper=READ_ONLY_RUN_LOCK, env={"TMPDIR": str(second_tmp)}))

    def plant_at_lock_path(self, make):
        def plant(mount_point):
            path = old_lock_path(mount_point)
            if path.exists() or path.is_symlink():
                path.unlink()
            make(path)
            self.addCleanup(lambda: path.unlink(missing_ok=True))
        return plant

    def test_a_fifo_at_the_lock_path(self):
        if not os.access(LOCK_FOLDER, os.W_OK):
            self.skipTest(f"{LOCK_FOLDER} is not writable here")
        self.second_run_is_turned_away(Run(), Run(), plant=self.plant_at_lock_path(os.mkfifo))

    def test_a_symlink_at_the_lock_path(self):
        if not os.access(LOCK_FOLDER, os.W_OK):
            self.skipTest(f"{LOCK_FOLDER} is not writable here")
        target = self.space.root / "elsewhere"
        target.write_bytes(b"")
        self.second_run_is_turned_away(
            Run(), Run(), plant=self.plant_at_lock_path(lambda path: path.symlink_to(target)))


class UnmountedDevice(unittest.TestCase):
    def test_commands_never_land_in_the_bare_mount_folder(self):
        """The device unmounts itself after bank 5: the rest of the dump fails, as for a
        Windows drive whose volume went away, and nothing is created in the folder that
        the unmount left behind."""
        space = harness.Workspace()
        self.addCleanup(space.cleanup)
        cartridge, rom = space.cartridge()
        with harness.Simulator(SIM, space.root / "media" / harness.LABEL, rom,
                               ("--unmount-after", "5")) as sim:
            status, out = Run().run(space.work, [("E", sim.mount_point, "removable")])
            sim.process.wait(timeout=RUN_TIMEOUT)
            events = sim.events()
        self.assertFalse(harness.is_mounted(sim.mount_point))
        self.assertEqual(list(sim.mount_point.iterdir()), [], "nothing created outside the device")
        self.assertEqual(events[-1], "unmounted")
        self.assertEqual(out, expected_output(failed_banks=27))
        self.assertEqual(status, 2)
        image = (space.work / "msx_dump.rom").read_bytes()
        self.assertEqual(image[:5 * harness.BANK_SIZE], cartridge[:5 * harness.BANK_SIZE])


def main():
    global MSXDUMP, SIM
    parser = argparse.ArgumentParser()
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--sim", required=True)
    args, rest = parser.parse_known_args()
    MSXDUMP = os.path.abspath(args.msxdump)
    SIM = os.path.abspath(args.sim)
    if not shutil.which("setpriv") or not shutil.which("unshare"):
        print("setpriv and unshare (util-linux) are needed", file=sys.stderr)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
