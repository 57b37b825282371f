"""Save scenarios: the image is never lost and never put where it does not belong.

- a file that appears at the image's name while an incomplete image is written is kept
  (the race widened with strace, native build);
- an interrupt (SIGINT, SIGTERM, SIGHUP) during the save removes the temporary file,
  says so, and leaves the earlier image as it was (native build);
- stale temporaries of earlier runs never block a save;
- an image whose name is held open by another program, without delete sharing, is kept
  under a free name beside it, and the line below the save line says why and where;
- --output names the image, and the incomplete rule follows it;
- names and folders beyond ASCII are saved, shown and reported as they are.

Usage: save_scenarios.py --msxdump EXE --sim SIM --hold-file EXE [--build native|windows]
                         [unittest args]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

import harness
from harness import BANK_COUNT, BANK_SIZE, expected_output

BUILD = None
SIM = None
HOLD_FILE = None

EARLIER = b"an earlier good dump" * 1000
OTHER_RUN = b"the image of another run" * 1000
# The flush of the image is the first fsync after the 33 commands (begin, 32 banks).
IMAGE_FSYNC = 34


def temporaries(folder):
    return sorted(p.name for p in Path(folder).iterdir() if p.name.endswith(".tmp"))


def wait_for(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.005)


def child_of(pid):
    """The child process of pid (the program that strace runs). Asked once the program
    is well on its way: strace may start short-lived children of its own first."""
    children = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
    if len(children) != 1:
        raise AssertionError(f"strace has children {children}, not just the program")
    return int(children[0])


class SaveScenarios(unittest.TestCase):
    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.cartridge, self.rom = self.space.cartridge()

    def device(self, *options):
        return harness.Simulator(SIM, self.space.root / "media" / harness.LABEL, self.rom, options)

    def label(self):
        return BUILD.expected_label(self.space.root / "media" / harness.LABEL)

    def traced(self, *strace_options):
        if BUILD.name != "native":
            self.skipTest("strace widens the race of the native build only")
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("needs strace")
        return harness.NativeBuild(BUILD.exe, [strace, "-qq", "-o", "/dev/null", *strace_options])

    def finish(self, process):
        out, _ = process.communicate(b"", timeout=harness.RUN_TIMEOUT)
        return process.returncode, out.decode("latin-1")

    def test_an_incomplete_image_never_replaces_a_file_that_appeared_meanwhile(self):
        """The work folder is empty when the incomplete run looks; while its image is
        written, another run saves msx_dump.rom. The moves are held back 1.5 s."""
        build = self.traced("-e", "trace=rename,renameat,renameat2,link,linkat",
                            "-e", "inject=rename,renameat,renameat2,link,linkat:delay_enter=1500000")
        work = self.space.work
        with self.device("--disappear-after", "5") as sim:
            process = build.start(work, [("E", sim.mount_point, "removable")])
            wait_for(lambda: temporaries(work), "the image's temporary file")
            (work / "msx_dump.rom").write_bytes(OTHER_RUN)
            status, out = self.finish(process)
        self.assertEqual(out, expected_output(label=self.label(), failed_banks=27,
                                              file="msx_dump.incomplete.rom"))
        self.assertEqual(status, 2)
        after = self.space.snapshot()
        self.assertEqual(after.pop("msx_dump.rom"), OTHER_RUN, "the other run's image was replaced")
        image = after.pop("msx_dump.incomplete.rom")
        self.assertEqual(image[:5 * BANK_SIZE], self.cartridge[:5 * BANK_SIZE])
        self.assertEqual(after, {}, "a temporary file was left behind")

    def test_an_interrupt_during_the_save_removes_the_temporary_and_keeps_the_earlier_image(self):
        """The image's flush is held back 3 s; the signal arrives meanwhile."""
        build = self.traced("-e", "trace=fsync", "-e", f"inject=fsync:delay_enter=3000000:when={IMAGE_FSYNC}")
        work = self.space.work
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                (work / "msx_dump.rom").write_bytes(EARLIER)
                with self.device() as sim:
                    process = build.start(work, [("E", sim.mount_point, "removable")])
                    wait_for(lambda: any((work / name).stat().st_size == len(self.cartridge)
                                         for name in temporaries(work)),
                             "the whole image in its temporary file")
                    os.kill(child_of(process.pid), signal_number)
                    status, out = self.finish(process)
                want = expected_output(label=self.label()).split('Save file')[0]
                want += 'Interrupted: the image was not saved, and "msx_dump.rom" is as it was.\n'
                self.assertEqual(out, want)
                self.assertEqual(status, 2)
                self.assertEqual(self.space.snapshot(), {"msx_dump.rom": EARLIER})

    def test_stale_temporaries_never_block_a_save(self):
        work = self.space.work
        stale = {f"msx_dump.rom.{n}.tmp": b"stale" for n in range(100)}
        for name, content in stale.items():
            (work / name).write_bytes(content)
        with self.device() as sim:
            status, out = BUILD.run(work, [("E", sim.mount_point, "removable")])
        self.assertEqual((status, out.decode("latin-1")), (0, expected_output(label=self.label())))
        after = self.space.snapshot()
        self.assertEqual(after.pop("msx_dump.rom"), self.cartridge)
        self.assertEqual(after, stale)

    def test_an_image_whose_name_is_held_open_is_kept_beside_it(self):
        """A viewer holds msx_dump.rom open, sharing reading and writing but not deletion."""
        work = self.space.work
        (work / "msx_dump.rom").write_bytes(EARLIER)
        (work / "msx_dump.1.rom").write_bytes(b"taken")
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            holder = BUILD.start(work, [], arguments=["msx_dump.rom"], exe=HOLD_FILE)
            try:
                self.assertEqual(harness.read_until(holder, b"\n").strip(), b"held")
                status, out = BUILD.run(work, drives)
            finally:
                holder.stdin.close()
                holder.wait(timeout=harness.RUN_TIMEOUT)
                holder.stdout.close()
        kept = BUILD.shown_path(work / "msx_dump.2.rom")
        self.assertEqual(out.decode("latin-1"), expected_output(
            label=self.label(), saved=False, reason="the file is in use by another program", kept=kept))
        self.assertEqual(status, 2)
        after = self.space.snapshot()
        self.assertEqual(after.pop("msx_dump.2.rom"), self.cartridge)
        self.assertEqual(after, {"msx_dump.rom": EARLIER, "msx_dump.1.rom": b"taken"})

    def test_output_names_the_image_and_its_incomplete_form(self):
        work = self.space.work
        (work / "sub").mkdir()
        (work / "sub" / "noext").write_bytes(EARLIER)
        cases = [  # (device options, --output, where the image goes, banks failed)
            ((), "sub/x.rom", "sub/x.rom", 0),
            (("--disappear-after", "5"), "sub/x.rom", "sub/x.incomplete.rom", 27),
            (("--disappear-after", "5"), "sub/noext", "sub/noext.incomplete", 27),
        ]
        for options, output, file, failed in cases:
            with self.subTest(output=output, failed=failed):
                with self.device(*options) as sim:
                    status, out, _ = BUILD.run_with_arguments(
                        work, [("E", sim.mount_point, "removable")], ["-o", output])
                self.assertEqual(out.decode("latin-1"),
                                 expected_output(label=self.label(), failed_banks=failed, file=file))
                self.assertEqual(status, 2 if failed else 0)
                image = (work / file).read_bytes()
                good = (BANK_COUNT - failed) * BANK_SIZE
                self.assertEqual(image[:good], self.cartridge[:good])
        self.assertEqual(sorted(self.space.snapshot()),
                         ["sub/noext", "sub/noext.incomplete", "sub/x.incomplete.rom", "sub/x.rom"])
        self.assertEqual((work / "sub" / "noext").read_bytes(), EARLIER)

    def test_names_beyond_ascii_in_a_folder_beyond_ascii(self):
        """Names as users have them: a Japanese image and report name in a folder with
        accents and kana. The image and the report reach those names, the lines show them
        (UTF-8 on a pipe), and the report holds them as real UTF-8; an image kept beside
        a name held open is shown at the folder it is really in."""
        work = self.space.folder("Dumps été", "カセット")
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            status, out, err = BUILD.run_with_arguments(
                work, drives, ["-o", "ゲーム.rom", "--report", "レポート.json", "--no-wait"])
            self.assertEqual((status, err), (0, b""))
            self.assertEqual(out.decode("utf-8"), expected_output(label=self.label(), file="ゲーム.rom")
                             .replace("press any key to exit.\n", ""))
            self.assertEqual((work / "ゲーム.rom").read_bytes(), self.cartridge)
            raw = (work / "レポート.json").read_bytes()
            self.assertIn('"path": "ゲーム.rom"'.encode(), raw, "the report names the image in UTF-8")

            (work / "msx_dump.rom").write_bytes(EARLIER)
            holder = BUILD.start(work, [], arguments=["msx_dump.rom"], exe=HOLD_FILE)
            try:
                self.assertEqual(harness.read_until(holder, b"\n").strip(), b"held")
                status, out, _ = BUILD.run_with_arguments(work, drives, ["--report", "レポート.json"])
            finally:
                holder.stdin.close()
                holder.wait(timeout=harness.RUN_TIMEOUT)
                holder.stdout.close()
        kept = BUILD.shown_path(work / "msx_dump.1.rom")
        self.assertEqual(out.decode("utf-8"), expected_output(
            label=self.label(), saved=False, reason="the file is in use by another program", kept=kept))
        self.assertEqual(status, 2)
        self.assertEqual((work / "msx_dump.1.rom").read_bytes(), self.cartridge)
        report = json.loads((work / "レポート.json").read_text(encoding="utf-8"))
        self.assertEqual((report["image"]["path"], report["image"]["saved"]), (kept, False))


def main():
    global BUILD, SIM, HOLD_FILE
    parser = argparse.ArgumentParser()
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--hold-file", required=True)
    parser.add_argument("--service-client", help="accepted for the same command line as dump_scenarios.py")
    parser.add_argument("--build", default="native", choices=["native", "windows"])
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    HOLD_FILE = os.path.abspath(args.hold_file)
    if args.build == "native":
        BUILD = harness.NativeBuild(os.path.abspath(args.msxdump))
    else:
        import wine
        BUILD = wine.WineBuild(os.path.abspath(args.msxdump))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
