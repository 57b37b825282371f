"""Fault matrix: the real program against the simulated device under every fault that a
dump can meet, each with an earlier msx_dump.rom and a bystander file in the work folder,
a plain removable drive beside the device, and standard input at end of file or closed.

Each scenario checks the exit status, the whole text, the image byte for byte, and that
nothing that existed before was lost: the bystander and the plain drive stay as they
were, no stray file is left, and the earlier msx_dump.rom is replaced by a complete
image only; an incomplete one goes beside it, to msx_dump.incomplete.rom.

Usage: fault_matrix.py --msxdump EXE --sim SIM [--build native|windows]
                       [--wrapper "valgrind ..."] [unittest args]
"""

import argparse
import os
import shlex
import sys
import unittest
from dataclasses import dataclass

import harness
from harness import BANK_COUNT, BANK_SIZE, NO_DEVICE_OUTPUT, expected_output

BUILD = None
SIM = None

EARLIER = b"an earlier good dump" * 1000
EARLIER_INCOMPLETE = b"an earlier incomplete dump" * 1000
BYSTANDER = b"not ours"


@dataclass(frozen=True)
class Scenario:
    device: tuple = ()          # msxdump-sim options; None: no device mounted at all
    found: bool = True          # the device is recognised
    good_banks: int = BANK_COUNT  # banks 0 to good_banks-1 are read, the rest stay zero
    folder: str = "plain"       # the work folder: plain, full (1 MiB tmpfs) or read-only
    commands_refused: bool = False  # no command reaches the device
    # What the failed banks hold: zero where no read delivered anything; where the reads
    # work but no command does, the unpowered slot's open bus (0xFF).
    failed_fill: int = 0
    earlier: bool = True        # the work folder holds an earlier msx_dump.rom
    earlier_incomplete: bool = False  # ... and an earlier msx_dump.incomplete.rom
    earlier_read_only: bool = False   # the earlier msx_dump.rom is read-only

    @property
    def target(self):
        """The file that the image goes to."""
        complete = self.good_banks == BANK_COUNT
        return "msx_dump.rom" if complete or not self.earlier else "msx_dump.incomplete.rom"

    @property
    def read_any(self):
        return self.found and self.good_banks > 0

    @property
    def saved(self):
        """The image reached its name."""
        return self.read_any and self.folder == "plain" and not self.name_refused

    @property
    def name_refused(self):
        return self.earlier_read_only and self.target == "msx_dump.rom"

    @property
    def kept(self):
        """Where an image that could not reach its name is kept: a free name beside it
        when only the name was refused, the Documents folder when the folder was."""
        if not self.read_any or self.saved:
            return None
        if self.folder == "plain":
            return ("work", self.target.replace(".rom", ".1.rom"))
        return ("documents", self.target)

    @property
    def reason(self):
        if self.name_refused:
            return "the file is read-only"
        return {"full": "the disk is full",
                "read-only": "the folder cannot be written (the disk is write-protected)"}.get(self.folder)

    @property
    def status(self):
        if not self.found:
            return 1
        return 0 if self.saved and self.good_banks == BANK_COUNT else 2


SCENARIOS = {"healthy_device": Scenario()}
for _bank in range(BANK_COUNT):
    SCENARIOS[f"device_gone_after_bank_{_bank}"] = Scenario(
        device=("--disappear-after", str(_bank)), good_banks=_bank)
SCENARIOS["command_writes_refused"] = Scenario(
    device=("--refuse-commands",), good_banks=0, commands_refused=True, failed_fill=0xFF)
SCENARIOS["medium_read_only"] = Scenario(
    device=("--read-only",), good_banks=0, commands_refused=True, failed_fill=0xFF)
SCENARIOS["driver_file_too_short"] = Scenario(device=("--short-driver",), found=False)
SCENARIOS["driver_file_missing"] = Scenario(device=None, found=False)
SCENARIOS["work_folder_full"] = Scenario(folder="full")
SCENARIOS["work_folder_read_only"] = Scenario(folder="read-only")
SCENARIOS["device_gone_and_work_folder_full"] = Scenario(
    device=("--disappear-after", "5"), good_banks=5, folder="full")
SCENARIOS["device_gone_and_no_earlier_image"] = Scenario(
    device=("--disappear-after", "5"), good_banks=5, earlier=False)
SCENARIOS["device_gone_and_an_earlier_incomplete_image"] = Scenario(
    device=("--disappear-after", "5"), good_banks=5, earlier_incomplete=True)
SCENARIOS["healthy_device_and_an_earlier_incomplete_image"] = Scenario(earlier_incomplete=True)
SCENARIOS["earlier_image_read_only"] = Scenario(earlier_read_only=True)
SCENARIOS["device_gone_and_an_earlier_image_read_only"] = Scenario(
    device=("--disappear-after", "5"), good_banks=5, earlier_read_only=True)
# A loose cable: the device drops out for one command and returns without its begin
# command, so every later bank reads as the open bus. None of them may count as good.
SCENARIOS["device_drops_out_after_bank_10"] = Scenario(
    device=("--drop-out-after", "10"), good_banks=10, failed_fill=0xFF)

STDIN = {"": b"", "_stdin_closed": None}


class FaultMatrix(unittest.TestCase):
    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.cartridge, self.rom = self.space.cartridge()

    def prepare_folder(self, scenario):
        if scenario.folder != "plain":
            if not harness.can_mount_tmpfs():
                self.skipTest("needs root to mount a small file system")
            harness.mount_tmpfs(self.space.work, "1m")
        if scenario.earlier:
            (self.space.work / "msx_dump.rom").write_bytes(EARLIER)
            if scenario.earlier_read_only:
                (self.space.work / "msx_dump.rom").chmod(0o444)
        if scenario.earlier_incomplete:
            (self.space.work / "msx_dump.incomplete.rom").write_bytes(EARLIER_INCOMPLETE)
        (self.space.work / "notes.txt").write_bytes(BYSTANDER)
        if scenario.folder == "read-only":
            harness.remount_read_only(self.space.work)

    def expected_image(self, scenario):
        good = scenario.good_banks * BANK_SIZE
        return self.cartridge[:good] + bytes([scenario.failed_fill]) * (len(self.cartridge) - good)

    def assert_image(self, image, scenario):
        want = self.expected_image(scenario)
        if image == want:
            return
        self.assertEqual(len(image), len(want), "the image has the wrong size")
        bad = next(b for b in range(BANK_COUNT)
                   if image[b * BANK_SIZE:(b + 1) * BANK_SIZE] != want[b * BANK_SIZE:(b + 1) * BANK_SIZE])
        self.fail(f"bank {bad} is not as expected ({scenario.good_banks} banks should be good)")

    def run_scenario(self, scenario, stdin):
        documents_folder = BUILD.documents(self.space)
        if documents_folder is None and scenario.kept and scenario.kept[0] == "documents":
            self.skipTest("Wine's Documents folder is the user's own here")
        if BUILD.name == "windows" and scenario.name_refused:
            self.skipTest("Wine moves a file over a read-only one, which Windows refuses; "
                          "a name held open is refused under Wine too (save_scenarios.py)")
        self.prepare_folder(scenario)
        stick = self.space.folder("media", "STICK")
        (stick / "keep.txt").write_bytes(BYSTANDER)
        drives = [("D", stick, "removable")]
        mount_point = self.space.root / "media" / harness.LABEL
        if scenario.device is None:
            # Only drives without T-DRIVER.DMP: the plain one and an empty one.
            drives.append(("E", self.space.folder("media", harness.LABEL), "removable"))
            status, out = BUILD.run(self.space.work, drives, stdin)
            events = []
        else:
            with harness.Simulator(SIM, mount_point, self.rom, scenario.device) as sim:
                drives.append(("E", sim.mount_point, "removable"))
                status, out = BUILD.run(self.space.work, drives, stdin)
                events = sim.events()

        kept_path = None
        if scenario.kept:
            where, name = scenario.kept
            folder = self.space.work if where == "work" else documents_folder
            kept_path = folder / name
        if scenario.found:
            want = expected_output(label=BUILD.expected_label(mount_point), saved=scenario.saved,
                                   failed_banks=BANK_COUNT - scenario.good_banks,
                                   file=scenario.target, reason=scenario.reason,
                                   kept=kept_path and BUILD.shown_path(kept_path),
                                   refused=scenario.commands_refused)
        else:
            want = NO_DEVICE_OUTPUT
        self.assertEqual(out.decode("latin-1"), want)
        self.assertEqual(status, scenario.status)

        after = self.space.snapshot()
        if scenario.saved:
            self.assert_image(after.pop(scenario.target, b""), scenario)
        documents = self.space.snapshot(documents_folder) if documents_folder else {}
        if kept_path is not None:
            kept_image = (after if scenario.kept[0] == "work" else documents).pop(scenario.kept[1], b"")
            if scenario.kept[0] == "documents":
                kept_path.unlink()  # the Documents folder may outlive the workspace
            self.assert_image(kept_image, scenario)
        self.assertEqual(documents, {}, "only the kept image may go to the Documents folder")
        kept = {"notes.txt": BYSTANDER}
        if scenario.earlier:
            kept["msx_dump.rom"] = EARLIER
        if scenario.earlier_incomplete:
            kept["msx_dump.incomplete.rom"] = EARLIER_INCOMPLETE
        if scenario.saved:
            kept.pop(scenario.target, None)
        self.assertEqual(after, kept, "a file was lost, changed or left behind")
        self.assertEqual(self.space.snapshot(stick), {"keep.txt": BYSTANDER},
                         "the plain removable drive was changed")
        if scenario.commands_refused or not scenario.found:
            self.assertFalse([e for e in events if e.startswith(("write CMD.CMD", "begin"))],
                             "no command may reach the device")


def add_scenario_tests():
    for name, scenario in SCENARIOS.items():
        for suffix, stdin in STDIN.items():
            def test(self, scenario=scenario, stdin=stdin):
                self.run_scenario(scenario, stdin)
            test.__name__ = f"test_{name}{suffix}"
            setattr(FaultMatrix, test.__name__, test)


add_scenario_tests()


def main():
    global BUILD, SIM
    parser = argparse.ArgumentParser()
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--service-client", help="accepted for the same command line as dump_scenarios.py")
    parser.add_argument("--build", default="native", choices=["native", "windows"])
    parser.add_argument("--wrapper", default="", help="native only: a command to run msxdump under")
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    if args.build == "native":
        BUILD = harness.NativeBuild(os.path.abspath(args.msxdump), shlex.split(args.wrapper))
    else:
        import wine
        BUILD = wine.WineBuild(os.path.abspath(args.msxdump))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
