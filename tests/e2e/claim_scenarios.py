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
import re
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
        """first holds the device while it reads it; second must be told that it is busy
        and send nothing; first ends with a whole image. plant(mount_point) prepares the
        machine once the device is mounted."""
        # A slow device keeps the first run reading while the second starts. (A key wait
        # cannot hold it: with standard input a pipe there is none.)
        with self.device("--read-rate", "400000") as sim:
            drives = [("E", sim.mount_point, "removable")]
            if plant:
                plant(sim.mount_point)
            with harness.left_running(first.start(self.space.work, drives)) as holder:
                harness.read_until(holder, harness.first_progress(), timeout=30)
                status, out = second.run(self.work_folder("second"), drives)
                harness.read_until(holder, b"press any key to exit.", timeout=RUN_TIMEOUT)
            events = sim.events()
        self.assertEqual((status, out), (1, BUSY_OUTPUT))
        # The second run may only identify the device: the device saw one dump's commands.
        self.assertEqual(events.count("begin"), 1, "one begin command")
        self.assertEqual(len([e for e in events if e.startswith("write CMD.CMD")]), 1 + harness.BANK_COUNT,
                         "one dump's commands")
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


class SharedFolder(unittest.TestCase):
    """Earlier images in folders that the run may not rearrange as it likes."""

    setUp = ClaimScenarios.setUp
    device = ClaimScenarios.device
    require_root = ClaimScenarios.require_root

    def run_keeping_documents(self, run, folder):
        """A run whose Documents folder is the workspace's (open to every user), never the
        real one. Returns (status, out, what the Documents folder holds after it)."""
        os.chmod(self.space.documents, 0o777)
        run.env["XDG_DOCUMENTS_DIR"] = str(self.space.documents)
        with self.device() as sim:
            status, out = run.run(folder, [("E", sim.mount_point, "removable")])
        return status, out, self.space.snapshot(self.space.documents)

    def test_an_earlier_image_of_another_user_stays_where_it_is(self):
        """The folder is shared, as /tmp is: everyone may create files in it, and its
        sticky bit lets only a file's owner move or remove one. root's earlier image sits
        at msx_dump.rom; another user dumps another cartridge there and may not move
        root's file aside: it stays, whole and at its name, and the new image is kept
        under a name of its own, which the output gives."""
        self.require_root()
        shared = self.space.folder("shared")
        os.chmod(shared, 0o1777)
        earlier = shared / "msx_dump.rom"
        earlier.write_bytes(b"root's earlier image")
        os.chmod(earlier, 0o644)
        status, out, documents = self.run_keeping_documents(Run(wrapper=as_other_user()), shared)
        after = {**self.space.snapshot(shared), **documents}
        self.assertEqual(after.pop("msx_dump.rom"), b"root's earlier image", "another user's image was touched")
        self.assertEqual(os.stat(earlier).st_uid, 0)
        self.assertEqual(list(after.values()), [self.cartridge], f"the new image is not kept whole: {out}")
        kept = next(iter(after))
        self.assertRegex(out, rf'The image is kept as "[^"]*{re.escape(kept)}"\.\n',
                         "the output does not say where the new image is")
        self.assertEqual(status, 2, out)

    def test_a_full_disk_while_an_earlier_image_is_set_aside(self):
        """The folder is a tmpfs that holds an earlier image of another cartridge and
        little more: the new image cannot be written beside it. The earlier image stays
        whole at its name, no temporary is left, the new image goes to the Documents
        folder, and the run fails."""
        self.require_root()
        if not harness.can_mount_tmpfs():
            self.skipTest("needs a tmpfs")
        full = self.space.folder("full")
        harness.mount_tmpfs(full, "2560k")
        self.addCleanup(subprocess.run, ["umount", str(full)], check=False)
        earlier = harness.make_cartridge(2)
        (full / "msx_dump.rom").write_bytes(earlier)
        status, out, documents = self.run_keeping_documents(Run(), full)
        self.assertEqual(self.space.snapshot(full), {"msx_dump.rom": earlier}, out)
        self.assertEqual(documents, {"msx_dump.rom": self.cartridge}, out)
        self.assertIn("the disk is full", out)
        self.assertEqual(status, 2, out)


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
