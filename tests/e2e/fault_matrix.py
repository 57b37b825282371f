"""Fault matrix: the real program against the simulated device under every fault that a
dump can meet, each with an earlier msx_dump.rom and a bystander file in the work folder,
a plain removable drive beside the device, and standard input at end of file or closed.

Each scenario checks the exit status, the whole text, the image byte for byte, and that
nothing that existed before was lost: the bystander and the plain drive stay as they
were, no stray file is left, and the earlier msx_dump.rom gives way to a complete image
only; an incomplete one goes beside it, to msx_dump.incomplete.rom. An earlier file whose
name the image takes moves to the first free numbered name.

With --verify, bad contacts join the faults: a data line stuck at 0 or 1, a bank that
reads differently every time, and a flaky contact that spoils a seeded share of the
reads. Whatever they do, no run may exit 0 with an image that differs from the
cartridge, and every bank that the run does not name as failed must be the cartridge's.

Usage: fault_matrix.py --msxdump EXE --sim SIM [--build native|windows]
                       [--wrapper "valgrind ..."] [unittest args]
"""

import argparse
import json
import os
import re
import shlex
import sys
import unittest
from dataclasses import dataclass

import harness
from harness import (BANK_COUNT, BANK_SIZE, NO_DEVICE_OUTPUT, expected_output, extra_reads_pattern,
                     incomplete_pattern, verify_tail)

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
    # With --verify, banks after the good ones whose first read came before the fault:
    # the image holds the cartridge there, though they failed.
    held_banks: int = 0
    verify: bool = False        # msxdump --verify
    stuck: tuple = None         # (line, level): the device's data line stuck there
    unstable_bank: int = None   # this bank never reads the same twice

    @property
    def failed_banks(self):
        if self.stuck:
            return BANK_COUNT  # every bank read shows the stuck line
        return BANK_COUNT - self.good_banks + (self.unstable_bank is not None)

    @property
    def target(self):
        """The file that the image goes to."""
        complete = self.failed_banks == 0
        return "msx_dump.rom" if complete or not self.earlier else "msx_dump.incomplete.rom"

    @property
    def read_any(self):
        return self.found and self.good_banks + self.held_banks > 0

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
        # Windows says a read-only medium is write-protected; Wine reports a read-only
        # mount as access denied.
        write_protected = "access is denied" if BUILD.name == "windows" else "the disk is write-protected"
        return {"full": "the disk is full",
                "read-only": f"the folder cannot be written ({write_protected})"}.get(self.folder)

    @property
    def status(self):
        if not self.found:
            return 1
        return 0 if self.saved and self.failed_banks == 0 else 2

    @property
    def findings(self):
        """A pattern for the lines that --verify prints on bad banks."""
        if self.verify and self.held_banks == BANK_COUNT:
            return re.escape(f"Banks 0-{BANK_COUNT - 1} read once: a later read failed, so nothing vouches for them.\n")
        if self.unstable_bank is not None:
            return (rf"Bank {self.unstable_bank} unstable: no two of 8 reads agree; "
                    r"they differ at [^\n]+\.\n")
        if self.stuck:
            line, level = self.stuck
            return re.escape(f"Data line D{line} stuck at {level} in banks 0-{BANK_COUNT - 1}: "
                             "a dirty or dead contact, most likely.\n")
        return ""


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
# With --verify every bank is read once, upward, and then again, downward from bank 15
# (verify_order.h). A device gone after the 32 first reads leaves every bank read once:
# the image holds the cartridge, and no bank of it is vouched for.
SCENARIOS["verify_healthy_device"] = Scenario(verify=True)
SCENARIOS["verify_device_gone_after_the_first_reads"] = Scenario(
    device=("--disappear-after", str(BANK_COUNT)), good_banks=0, held_banks=BANK_COUNT, verify=True)
# A word query whose answer does not depend on the value leaves the probe inconclusive:
# the run says nothing of it and dumps as ever.
SCENARIOS["verify_word_answer_that_ignores_the_value"] = Scenario(device=("--word-answer", "0x4242"), verify=True)
SCENARIOS["verify_command_writes_refused"] = Scenario(
    device=("--refuse-commands",), good_banks=0, commands_refused=True, failed_fill=0xFF, verify=True)
SCENARIOS["verify_work_folder_full"] = Scenario(folder="full", verify=True)
SCENARIOS["verify_data_line_stuck_at_0"] = Scenario(device=("--stuck-line", "D3=0"), stuck=(3, 0), verify=True)
SCENARIOS["verify_data_line_stuck_at_1"] = Scenario(device=("--stuck-line", "D6=1"), stuck=(6, 1), verify=True,
                                                    earlier=False)
SCENARIOS["verify_unstable_bank"] = Scenario(device=("--unstable-bank", "7"), unstable_bank=7, verify=True)

STDIN = {"": b"", "_stdin_closed": None}
FINDINGS = "@FINDINGS@"  # where the pattern of the --verify findings goes in the text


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
        good = (scenario.good_banks + scenario.held_banks) * BANK_SIZE
        read = self.cartridge[:good]
        if scenario.stuck:
            line, level = scenario.stuck
            read = bytes((b | 1 << line) if level else (b & ~(1 << line)) for b in read)
        return read + bytes([scenario.failed_fill]) * (len(self.cartridge) - good)

    def assert_image(self, image, scenario, unknown=()):
        """unknown: banks whose content cannot be foretold (an unstable bank's)."""
        want = self.expected_image(scenario)
        self.assertEqual(len(image), len(want), "the image has the wrong size")
        bad = [b for b in range(BANK_COUNT) if b not in unknown and
               image[b * BANK_SIZE:(b + 1) * BANK_SIZE] != want[b * BANK_SIZE:(b + 1) * BANK_SIZE]]
        if bad:
            self.fail(f"bank {bad[0]} is not as expected ({scenario.good_banks} banks should be good)")

    def run_scenario(self, scenario, stdin):
        documents_folder = BUILD.documents(self.space)
        # The Documents folder of Wine's prefix outlives the workspace: whatever a run
        # leaves there goes, pass or fail, so that no later scenario finds it.
        before = set(self.space.snapshot(documents_folder))
        self.addCleanup(lambda: [(documents_folder / name).unlink(missing_ok=True)
                                 for name in set(self.space.snapshot(documents_folder)) - before])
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
                status, out, _ = BUILD.run_with_arguments(
                    self.space.work, drives, ("--verify",) if scenario.verify else (), stdin)
                events = sim.events()

        after = self.space.snapshot()
        image = after.get(scenario.target, b"") if scenario.saved else self.expected_image(scenario)
        kept_path = None
        if scenario.kept:
            where, name = scenario.kept
            folder = self.space.work if where == "work" else documents_folder
            kept_path = folder / name
        if scenario.found:
            tail = ""
            if scenario.verify:
                named = scenario.target if scenario.saved else kept_path and BUILD.shown_path(kept_path)
                tail = verify_tail(image if scenario.read_any else None,
                                   int(scenario.unstable_bank is not None), named, BUILD.name == "windows")
            want = expected_output(label=BUILD.expected_label(mount_point), saved=scenario.saved,
                                   failed_banks=scenario.failed_banks,
                                   file=scenario.target, reason=scenario.reason,
                                   kept=kept_path and BUILD.shown_path(kept_path),
                                   refused=scenario.commands_refused, findings=FINDINGS,
                                   verify_tail=tail, nothing_read=not scenario.read_any)
        else:
            want = NO_DEVICE_OUTPUT
        # An earlier file at the name the image takes holds another image: it moves to
        # the first free numbered name, and a line says so.
        moved = None
        if scenario.saved and scenario.target == "msx_dump.rom" and scenario.earlier:
            moved = ("msx_dump.1.rom", EARLIER)
        if scenario.saved and scenario.target == "msx_dump.incomplete.rom" and scenario.earlier_incomplete:
            moved = ("msx_dump.incomplete.1.rom", EARLIER_INCOMPLETE)
        if moved:
            want = want.replace(" success.\n", f' success.\nThe file that was at "{scenario.target}" is kept '
                                                f'as "{moved[0]}".\n', 1)
        text = out.decode("utf-8")
        if scenario.findings:
            self.assertRegex(text, "^" + re.escape(want).replace(FINDINGS, scenario.findings) + r"\Z")
        else:
            self.assertEqual(text, want.replace(FINDINGS, ""))
        self.assertEqual(status, scenario.status)
        if scenario.verify and status == 0:
            self.assertEqual(image, self.cartridge, "a verified dump differs from the cartridge")

        if scenario.saved:
            unknown = () if scenario.unstable_bank is None else (scenario.unstable_bank,)
            self.assert_image(after.pop(scenario.target, b""), scenario, unknown)
        documents = {name: data for name, data in self.space.snapshot(documents_folder).items()
                     if name not in before}
        if kept_path is not None:
            kept_image = (after if scenario.kept[0] == "work" else documents).pop(scenario.kept[1], b"")
            self.assert_image(kept_image, scenario)
        self.assertEqual(documents, {}, "only the kept image may go to the Documents folder")
        kept = {"notes.txt": BYSTANDER}
        if scenario.earlier:
            kept["msx_dump.rom"] = EARLIER
        if scenario.earlier_incomplete:
            kept["msx_dump.incomplete.rom"] = EARLIER_INCOMPLETE
        if scenario.saved:
            kept.pop(scenario.target, None)
        if moved:
            kept[moved[0]] = moved[1]
        self.assertEqual(after, kept, "a file was lost, changed or left behind")
        self.assertEqual(self.space.snapshot(stick), {"keep.txt": BYSTANDER},
                         "the plain removable drive was changed")
        if scenario.commands_refused or not scenario.found:
            self.assertFalse([e for e in events if e.startswith(("write CMD.CMD", "begin"))],
                             "no command may reach the device")


# Seeded runs against a flaky contact: (percent of reads spoiled, seeds, least share of
# runs that must end whole and verified). At 20 % a bank fails only when six of its eight
# reads are spoiled; at 70 % most runs must fail, and honestly.
FLAKY_RUNS = {"moderate": (20, range(1, 9), 0.75), "heavy": (70, range(1, 4), 0.0)}
UNSTABLE = re.compile(r"^Bank (\d+) unstable: no two of 8 reads agree; they differ at .+\.$", re.M)
INCOMPLETE = incomplete_pattern()
EXTRA_READS = extra_reads_pattern()


class SeededRuns(unittest.TestCase):
    """Runs of msxdump --verify against a fault that strikes a seeded share of the time;
    run_seed(percent, seed) is one run, True when it ended whole and verified."""

    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.cartridge, self.rom = self.space.cartridge()

    def run_seeds(self, percent, seeds, least_whole):
        whole = 0
        for seed in seeds:
            with self.subTest(seed=seed):
                whole += self.run_seed(percent, seed)
        self.assertGreaterEqual(whole, least_whole * len(seeds),
                                f"only {whole} of {len(seeds)} runs at {percent} % ended whole")

    def assertUnnamedBanksAreTheCartridge(self, image, named, how):
        """A failed run may leave out only the banks it named: every other bank of its
        image is the cartridge's."""
        for bank in set(range(BANK_COUNT)) - named:
            self.assertEqual(image[bank * BANK_SIZE:(bank + 1) * BANK_SIZE],
                             self.cartridge[bank * BANK_SIZE:(bank + 1) * BANK_SIZE],
                             f"bank {bank}, {how}, differs from the cartridge")


class FlakyContact(SeededRuns):
    """msxdump --verify against a contact that spoils a seeded share of the reads: every
    run ends with the cartridge byte for byte and status 0, or names each bank it could
    not verify and exits 2, every other bank being the cartridge's."""

    def run_seed(self, percent, seed):
        for name in ("msx_dump.rom", "msx_dump.incomplete.rom"):
            (self.space.work / name).unlink(missing_ok=True)
        (self.space.work / "msx_dump.rom").write_bytes(EARLIER)
        mount_point = self.space.root / "media" / harness.LABEL
        device = ("--flaky-contact", str(percent), "--seed", str(seed))
        with harness.Simulator(SIM, mount_point, self.rom, device) as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify",))
        text = out.decode("latin-1")
        unstable = {int(bank) for bank in UNSTABLE.findall(text)}
        incomplete = INCOMPLETE.findall(text)
        self.assertTrue(EXTRA_READS.search(text), text)
        if status == 0:
            self.assertFalse(unstable or incomplete, text)
            image = (self.space.work / "msx_dump.rom").read_bytes()
            self.assertEqual(image, self.cartridge, "exit 0 with an image that differs from the cartridge")
            return True
        self.assertEqual(status, 2, text)
        self.assertTrue(unstable, "a failed run names no unstable bank:\n" + text)
        self.assertEqual(incomplete, [str(len(unstable))], text)
        self.assertEqual((self.space.work / "msx_dump.rom").read_bytes(), EARLIER,
                         "an incomplete dump replaced the earlier image")
        self.assertUnnamedBanksAreTheCartridge(
            (self.space.work / "msx_dump.incomplete.rom").read_bytes(), unstable, "not named unstable")
        return False


# Seeded runs against a mapper that mishears a share of the selections: (percent, seeds,
# least share of runs that must end whole and verified). A misselected read costs a bank
# two reads more; at one selection in ten, a bank fails only when no three of its eight
# reads are of the bank.
MISSELECT_RUNS = {"few": (3, range(1, 9), 0.75), "many": (10, range(1, 5), 0.5)}


class Misselection(SeededRuns):
    """msxdump --verify against a device whose bank selections go astray now and then:
    every read of a bank has a selection of its own, so a run ends with the cartridge byte
    for byte and status 0, or names what it could not verify and exits 2."""

    # A read of another bank differs wholesale from the others: unsettled, not unstable.
    FAILED_BANK = re.compile(r"^Bank (\d+) (?:unstable|unsettled): .+\.$", re.M)

    def run_seed(self, percent, seed):
        for name in ("msx_dump.rom", "msx_dump.incomplete.rom"):
            (self.space.work / name).unlink(missing_ok=True)
        mount_point = self.space.root / "media" / harness.LABEL
        device = ("--misselect", str(percent), "--seed", str(seed))
        with harness.Simulator(SIM, mount_point, self.rom, device) as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify",))
            astray = [e for e in sim.events() if e.startswith("misselected")]
        text = out.decode("latin-1")
        self.assertTrue(astray, "the device never went astray: the run shows nothing")
        failed = {int(bank) for bank in self.FAILED_BANK.findall(text)}
        if status == 0:
            self.assertFalse(failed or INCOMPLETE.findall(text), text)
            self.assertEqual((self.space.work / "msx_dump.rom").read_bytes(), self.cartridge,
                             f"exit 0 with an image that differs from the cartridge ({len(astray)} misselections)")
            return True
        self.assertEqual(status, 2, text)
        self.assertTrue(failed, "a failed run names no bank:\n" + text)
        self.assertEqual(INCOMPLETE.findall(text), [str(len(failed))], text)
        self.assertUnnamedBanksAreTheCartridge((self.space.work / "msx_dump.rom").read_bytes(), failed, "not named")
        return False


def add_misselect_tests():
    for name, (percent, seeds, least_whole) in MISSELECT_RUNS.items():
        def test(self, percent=percent, seeds=seeds, least_whole=least_whole):
            self.run_seeds(percent, seeds, least_whole)
        test.__name__ = f"test_verify_{name}_misselections"
        setattr(Misselection, test.__name__, test)


# Devices that act on commands late or lose them, each run with --verify and a report
# beside an earlier image: name: (device options, seeds). A seed adds a flaky contact
# that spoils one read in four. A bank register late by some commands answers the word
# query at once, so only the order of the reads can catch it; a device that acts late
# by time, or loses commands that come close together, fails the probe.
SLOW_READS = ("--read-rate", "819200")  # 80 ms a bank
LATE_DEVICES = {
    "bank_register_one_command_late": (("--bank-lag", "1"), (None,)),
    "bank_register_two_commands_late": (("--bank-lag", "2"), (None,)),
    "bank_register_five_commands_late": (("--bank-lag", "5"), (1,)),
    "commands_acted_on_100_ms_late": (("--act-after-ms", "100", *SLOW_READS), (None,)),
    "commands_acted_on_20_ms_late": (("--act-after-ms", "20"), (None,)),
    "commands_lost_while_busy": (("--drop-busy-ms", "15", *SLOW_READS), (1, 2, 3)),
}
PROBE_LINE = re.compile(r"^The device (?:acts on commands late|loses commands sent close together|did not act on "
                        r"service queries)[^\n]*; no bank was read, since no read of it could be trusted\.$", re.M)
FAILED_BANK = re.compile(r"^Bank (\d+) (?:unstable|unsettled): .+\.$", re.M)


class LateDevice(unittest.TestCase):
    """msxdump --verify against devices that act on commands late or lose them: every run
    ends with the cartridge byte for byte and status 0, or exits 2 with a line that names
    what was seen, the earlier image untouched, and a report and an image in which every
    bank accepted is the cartridge's."""

    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.cartridge, self.rom = self.space.cartridge()

    def run_device(self, options, seed):
        for left in self.space.work.iterdir():
            left.unlink()
        (self.space.work / "msx_dump.rom").write_bytes(EARLIER)
        device = options + (("--flaky-contact", "25", "--seed", str(seed)) if seed else ())
        with harness.Simulator(SIM, self.space.root / "media" / harness.LABEL, self.rom, device) as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify", "--report", "report.json"))
        text = out.decode("latin-1")
        files = self.space.snapshot()
        report = json.loads(files.pop("report.json"))
        if status == 0:
            self.assertEqual(files.get("msx_dump.rom"), self.cartridge, "exit 0 with an image that is not the cartridge")
            return
        self.assertEqual(status, 2, text)
        self.assertEqual(files.pop("msx_dump.rom"), EARLIER, "the earlier image was touched")
        probe = PROBE_LINE.findall(text)
        failed = {int(bank) for bank in FAILED_BANK.findall(text)}
        self.assertTrue(probe or failed, "nothing names what was seen:\n" + text)
        image = files.pop("msx_dump.incomplete.rom", None)
        self.assertEqual(files, {}, "a stray file")
        for bank in report.get("banks", []):
            part = slice(bank["index"] * BANK_SIZE, (bank["index"] + 1) * BANK_SIZE)
            if bank["accepted"]:
                self.assertEqual(image[part], self.cartridge[part], f"bank {bank['index']} accepted with wrong bytes")
            else:
                self.assertNotEqual(bank["result"], "verified", f"bank {bank['index']}")
            if bank["index"] in failed:
                self.assertIn(bank["result"], ("unstable", "unsettled"))
        if probe:
            self.assertIsNone(image, "a device found late was read")
            self.assertEqual(report.get("banks", []), [])
            self.assertEqual(report["exit"], {"status": 2, "meaning": "the device does not act on each command "
                                                                      "before the next read, so nothing was read"})


def add_late_tests():
    for name, (options, seeds) in LATE_DEVICES.items():
        def test(self, options=options, seeds=seeds):
            for seed in seeds:
                with self.subTest(seed=seed):
                    self.run_device(options, seed)
        test.__name__ = f"test_verify_{name}"
        setattr(LateDevice, test.__name__, test)


add_late_tests()


def text_bank_cartridge(cartridge):
    """The cartridge with its last bank text and zeros: D7 is low throughout that bank."""
    words = b"GAME OVER\0PRESS SPACE\0\0\0HIGH SCORE\0" * 2000
    return cartridge[:-BANK_SIZE] + words[:BANK_SIZE]


def stopped_image(cartridge, banks):
    return cartridge[:banks * BANK_SIZE] + b"\xff" * (len(cartridge) - banks * BANK_SIZE)


# What cartridges that do not answer as data show, plain and with --verify:
# name: (device options, cartridge from the seeded one, the line, with --verify: the
# failed banks and the banks that needed extra reads, the image).
RESET_PLAIN = 20
# With --verify the first reads go 0 to 31, then the second 15, 14, ... 0, 31, ... 16: the
# 40th read is bank 8's second, and every later one finds the bus let go. Banks 8 to 15
# are verified; each other bank read data once and 0xFF in its three reads after: it went
# blank, the first of them bank 0, and the image holds 0xFF there.
RESET_VERIFY = 40
RESET_VERIFY_KEPT = range(8, 16)
SILENT = {
    "empty_slot": ((), lambda c: b"\xff" * len(c),
                   "Every byte read is 0xFF: the slot is empty, or the cartridge is dead.", BANK_COUNT, 0, None),
    "every_line_held_low": ((), lambda c: bytes(len(c)),
                            "Every byte read is 0x00: the slot is empty, or the cartridge is dead.", BANK_COUNT, 0, None),
    "five_lines_stuck_at_0": (tuple(a for line in range(5) for a in ("--stuck-line", f"D{line}=0")),
                              lambda c: c,
                              "Only data lines D5, D6, D7 ever change in what was read; D0, D1, D2, D3, D4 "
                              "never do, which no cartridge's data does: dead contacts, most likely.", BANK_COUNT, 0,
                              lambda c: bytes(b & 0xE0 for b in c)),
}


class SilentCartridge(unittest.TestCase):
    """Cartridges that answer with no data, or stop answering: a plain run says what it
    always said and one warning line more, with its status; --verify fails the dump."""

    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.seeded, _ = self.space.cartridge()

    def dump(self, options, cartridge, verify):
        for left in self.space.work.iterdir():
            left.unlink()
        (self.space.work / "msx_dump.rom").write_bytes(EARLIER)
        rom = self.space.root / "cartridge.rom"
        rom.write_bytes(cartridge)
        mount_point = self.space.root / "media" / harness.LABEL
        with harness.Simulator(SIM, mount_point, rom, options) as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify",) if verify else ())
        return status, out.decode("latin-1"), self.space.snapshot()

    def check(self, options, cartridge, line, failed, extra_reads, image, verify):
        label = BUILD.expected_label(self.space.root / "media" / harness.LABEL)
        status, text, files = self.dump(options, cartridge, verify)
        if verify:
            target = "msx_dump.incomplete.rom"
            want = expected_output(label=label, findings=line + "\n", failed_banks=failed, file=target,
                                   nothing_read=False, verify_tail=verify_tail(image, extra_reads, target))
            self.assertEqual((status, text), (2, want))
            self.assertEqual(files, {"msx_dump.rom": EARLIER, target: image}, "the earlier image is kept")
        else:
            # A complete image takes the name; the earlier one, of another cartridge, moves aside.
            self.assertEqual((status, text), (0, expected_output(label=label, warning=line, earlier="msx_dump.1.rom")))
            self.assertEqual(files, {"msx_dump.rom": image, "msx_dump.1.rom": EARLIER})

    def test_silent_cartridges(self):
        for name, (options, make, line, failed, extra_reads, spoil) in SILENT.items():
            cartridge = make(self.seeded)
            image = spoil(cartridge) if spoil else cartridge
            for verify in (False, True):
                with self.subTest(cartridge=name, verify=verify):
                    self.check(options, cartridge, line, failed, extra_reads, image, verify)

    def test_a_cartridge_that_resets_mid_run(self):
        with self.subTest(verify=False):
            self.check(("--reset-after", str(RESET_PLAIN)), self.seeded,
                       f"The cartridge stopped answering at bank {RESET_PLAIN}: every bank from there on reads "
                       "0xFF, and no cartridge size ends there.", 0, 0, stopped_image(self.seeded, RESET_PLAIN),
                       verify=False)
        with self.subTest(verify=True):
            kept = b"".join(self.seeded[b * BANK_SIZE:(b + 1) * BANK_SIZE] if b in RESET_VERIFY_KEPT
                            else b"\xff" * BANK_SIZE for b in range(BANK_COUNT))
            blank = BANK_COUNT - len(RESET_VERIFY_KEPT)
            self.check(("--reset-after", str(RESET_VERIFY)), self.seeded,
                       "The cartridge stopped answering in bank 0: its reads turned from data to 0xFF.",
                       blank, blank, kept, verify=True)

    def test_a_good_cartridge_with_a_bank_of_text_is_verified(self):
        cartridge = text_bank_cartridge(self.seeded)
        status, text, files = self.dump((), cartridge, verify=True)
        label = BUILD.expected_label(self.space.root / "media" / harness.LABEL)
        self.assertEqual(text, expected_output(label=label, verify_tail=verify_tail(cartridge, 0, "msx_dump.rom"),
                                               earlier="msx_dump.1.rom"))
        self.assertEqual(status, 0)
        self.assertEqual(files, {"msx_dump.rom": cartridge, "msx_dump.1.rom": EARLIER})


def add_flaky_tests():
    for name, (percent, seeds, least_whole) in FLAKY_RUNS.items():
        def test(self, percent=percent, seeds=seeds, least_whole=least_whole):
            self.run_seeds(percent, seeds, least_whole)
        test.__name__ = f"test_verify_{name}_flaky_contact"
        setattr(FlakyContact, test.__name__, test)


add_flaky_tests()
add_misselect_tests()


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
    BUILD = harness.build_of(args.build, args.msxdump, shlex.split(args.wrapper))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
