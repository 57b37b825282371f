"""End-to-end scenarios of a dump run, against the simulated device.

Usage: dump_scenarios.py --msxdump EXE --sim SIM [--build native|windows] [unittest args]

The faults a dump can meet (the device going away, refused commands, a failed save, a
closed standard input) are in fault_matrix.py.
"""

import argparse
import contextlib
import datetime
import hashlib
import json
import os
import re
import shutil
import signal
import sys
import time
import unittest
import unittest.mock
import zlib

import harness
from harness import (BANK_COUNT, BANK_SIZE, BUSY_OUTPUT, IMAGE_SIZE, NO_DEVICE_OUTPUT,
                     expected_output)

BUILD = None
SIM = None
SERVICE_CLIENT = None
INFO = None

SELECT = re.compile(r"^write-byte address=0x7ff2 value=0x([0-9a-f]{2})$")
BANK_READ = re.compile(r"^read DUMP\.ROM offset=0 length=65536 bank=(\d+)$")


class DumpScenarios(unittest.TestCase):
    def setUp(self):
        self.space = harness.Workspace()
        self.addCleanup(self.space.cleanup)
        self.cartridge, self.rom = self.space.cartridge()

    def device(self, *options, name=harness.LABEL):
        return harness.Simulator(SIM, self.space.root / "media" / name, self.rom, options)

    def dump(self, drives, stdin=b""):
        status, out = BUILD.run(self.space.work, drives, stdin)
        return status, out.decode("latin-1")

    def image(self):
        return (self.space.work / "msx_dump.rom").read_bytes()

    def assert_banks(self, image, good_banks):
        """Banks in good_banks hold the cartridge's bank; no other bank does."""
        self.assertEqual(len(image), IMAGE_SIZE)
        for bank in range(BANK_COUNT):
            part = image[bank * BANK_SIZE:(bank + 1) * BANK_SIZE]
            want = self.cartridge[bank * BANK_SIZE:(bank + 1) * BANK_SIZE]
            if bank in good_banks:
                self.assertEqual(part, want, f"bank {bank} differs from the cartridge")
            else:
                self.assertNotEqual(part, want, f"bank {bank} should not have been read")

    def assert_image_is_cartridge(self, image):
        if image != self.cartridge:
            self.assert_banks(image, range(BANK_COUNT))
            self.fail("the image differs from the cartridge")

    def assert_command_stream(self, events):
        """One begin, then for each bank its selection followed by its read, in order."""
        commands = [e for e in events if e == "begin" or SELECT.match(e) or BANK_READ.match(e)]
        expected = ["begin"]
        for bank in range(BANK_COUNT):
            expected += [f"write-byte address=0x7ff2 value=0x{bank:02x}",
                         f"read DUMP.ROM offset=0 length=65536 bank={bank}"]
        self.assertEqual(commands, expected)
        self.assertFalse([e for e in events if e.startswith("sector invalid")])
        writes = [e for e in events if e.startswith("write CMD.CMD")]
        self.assertEqual(writes, ["write CMD.CMD offset=0 length=512"] * (1 + BANK_COUNT),
                         "each command is one write of one sector")

    def test_verify_reads_every_bank_under_selections_of_its_own(self):
        """--verify: each read follows a selection of its bank, another bank is selected
        between two reads of a bank, and there is no command more than one per read."""
        with self.device() as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify",))
            events = sim.events()
        self.assertEqual(status, 0, out)
        self.assert_image_is_cartridge(self.image())
        stream = [e for e in events if SELECT.match(e) or BANK_READ.match(e)]
        selected, reads = None, {}
        for at, event in enumerate(stream):
            if match := SELECT.match(event):
                selected = int(match.group(1), 16)
                continue
            bank = int(BANK_READ.match(event).group(1))
            self.assertEqual(bank, selected, f"read {at} has no selection of its own")
            selected = None
            reads.setdefault(bank, []).append(at)
        self.assertEqual(sorted(reads), list(range(BANK_COUNT)))
        self.assertTrue(all(len(at) == 2 for at in reads.values()), reads)
        self.assertEqual(len(stream), 4 * BANK_COUNT, "one selection per read, and no more")
        for bank, (first, second) in reads.items():
            between = {int(m.group(1), 16) for m in map(SELECT.match, stream[first:second]) if m}
            self.assertTrue(between - {bank}, f"no other bank was selected between bank {bank}'s reads")

    def test_verify_reads_a_bank_again_after_a_fresh_begin_when_the_device_drops_out(self):
        """The device drops out at bank 10's selection and comes back without its begin
        command: --verify names the bank, sends a fresh begin command and reads it again,
        once, and the dump ends whole; a plain run stays as it was (fault_matrix.py)."""
        with self.device("--drop-out-after", "10") as sim:
            status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                      ("--verify",))
            events = sim.events()
        text = out.decode("latin-1")
        self.assertEqual(status, 0, text)
        self.assert_image_is_cartridge(self.image())
        self.assertEqual(re.findall(r"Bank \d+: [^\n]*\n", text),
                         ["Bank 10: a command or a read failed; reading it again after a fresh begin command.\n"])
        self.assertEqual(events.count("begin"), 2, "one fresh begin command, for the one failure")

    def test_complete_dump_with_commands_written_through(self):
        with self.device("--write-through") as sim:
            status, out = self.dump([("E", sim.mount_point, "removable")])
            events = sim.events()
        self.assertEqual(out, expected_output(label=BUILD.expected_label(sim.mount_point)))
        self.assertEqual(status, 0)
        self.assert_image_is_cartridge(self.image())
        self.assert_command_stream(events)
        self.assertEqual(events.count("fsync CMD.CMD"), 1 + BANK_COUNT)

    def test_no_device(self):
        stick = self.space.folder("media", "STICK")
        status, out = self.dump([("E", stick, "removable")])
        self.assertEqual(out, NO_DEVICE_OUTPUT)
        self.assertEqual(status, 1)
        self.assertEqual(self.space.snapshot(), {})
        self.assertEqual(self.space.snapshot(stick), {}, "nothing is written to any drive")

    def test_list_and_drive_choose_without_sending(self):
        """--list names every drive with why it was or was not taken and sends nothing;
        --drive looks at that drive alone: a plain stick is no device, the device's own
        letter dumps it."""
        stick = self.space.folder("media", "STICK")
        (stick / "notes.txt").write_bytes(b"mine")
        with self.device() as sim:
            drives = [("D", self.space.folder("disk"), "fixed"),
                      ("E", stick, "removable"),
                      ("F", sim.mount_point, "removable")]
            status, out, err = BUILD.run_with_arguments(self.space.work, drives, ["--list"])
            listing = out.decode("latin-1").splitlines()
            self.assertEqual((status, err), (0, b""))
            # Wine adds its own drives after these (Z: for the root folder).
            self.assertEqual([line[:2] for line in listing[:3]], ["D:", "E:", "F:"], listing)
            self.assertTrue(listing[0].endswith(": not a removable drive"), listing)
            self.assertTrue(listing[1].endswith(": no T-DRIVER.DMP in its root"), listing)
            self.assertIn(': the dump device (firmware "%s")' % harness.FIRMWARE, listing[2])
            status, out, _ = BUILD.run_with_arguments(self.space.work, drives, ["--list", "--drive", "e"])
            self.assertEqual((status, out.decode("latin-1").count("\n")), (1, 1))
            self.assertEqual([e for e in sim.events() if not e.startswith("read T-DRIVER.DMP")], [],
                             "a listing sends nothing")

            status, out, _ = BUILD.run_with_arguments(self.space.work, drives, ["--drive", "E"], stdin=b"")
            self.assertEqual((status, out.decode("latin-1")), (1, NO_DEVICE_OUTPUT))
            self.assertEqual(self.space.snapshot(), {})
            status, out, _ = BUILD.run_with_arguments(self.space.work, drives, ["--drive", "F:"])
            self.assertEqual(status, 0)
            self.assertEqual(out.decode("latin-1"), expected_output(label=BUILD.expected_label(sim.mount_point)))
        self.assertEqual(self.space.snapshot(stick), {"notes.txt": b"mine"})
        self.assert_image_is_cartridge(self.image())

    def test_device_found_after_a_plain_removable_drive(self):
        stick = self.space.folder("media", "STICK")
        (stick / "notes.txt").write_bytes(b"mine")
        with self.device() as sim:
            status, out = self.dump([("D", self.space.folder("disk"), "fixed"),
                                     ("E", stick, "removable"),
                                     ("F", sim.mount_point, "removable")])
        self.assertEqual(status, 0)
        self.assertEqual(out, expected_output(label=BUILD.expected_label(sim.mount_point)))
        self.assertEqual(self.space.snapshot(stick), {"notes.txt": b"mine"})
        self.assert_image_is_cartridge(self.image())

    def test_arguments_are_answered_without_touching_a_drive(self):
        """--help (-h, /?) and --version print and exit 0; a wrong command line is one
        line on standard error and exit 2. With the device mounted as drive E, none of them reads
        or sends anything; with no argument, the same device is dumped as ever."""
        def refused(problem):
            return (2, r"\A\Z", f'msxdump: {problem} (msxdump --help lists the options)\n')
        cases = [
            (["--help"], (0, r"\AUsage: msxdump \[OPTION\]\.\.\.\n(.+\n)+\Z", "")),
            (["-h"], (0, r"\AUsage: msxdump \[OPTION\]\.\.\.\n(.+\n)+\Z", "")),
            (["/?"], (0, r"\AUsage: msxdump \[OPTION\]\.\.\.\n(.+\n)+\Z", "")),
            (["--version"], (0, r"\Amsxdump \d+\.\d+\.\d+\n\Z", "")),
            (["dump"], refused('unexpected argument "dump"')),
            (["--help", "extra"], refused("option --help stands alone")),
            (["--version", "--help"], refused("option --version stands alone")),
            (["--drive", "EF"], refused('option --drive takes a drive letter such as E, not "EF"')),
        ]
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            for arguments, (want_status, want_out, want_err) in cases:
                with self.subTest(arguments=arguments):
                    status, out, err = BUILD.run_with_arguments(self.space.work, drives, arguments)
                    self.assertEqual(status, want_status)
                    self.assertRegex(out.decode("latin-1"), want_out)
                    self.assertEqual(err.decode("latin-1"), want_err)
            self.assertEqual(sim.events(), [], "no argument run reads or sends anything")
            self.assertEqual(self.space.snapshot(), {})
            status, out = self.dump(drives)
            events = sim.events()
        self.assertEqual((status, out), (0, expected_output(label=BUILD.expected_label(sim.mount_point))))
        self.assert_image_is_cartridge(self.image())
        self.assert_command_stream(events)

    def test_no_wait_and_no_pause_line(self):
        """--no-wait: the same dump without the pause and its line. Without it, a run whose
        standard input is a pipe that stays open ends all the same: nobody there can press
        a key."""
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            process = BUILD.start(self.space.folder("piped"), drives)
            try:
                process.wait(timeout=harness.RUN_TIMEOUT)
            finally:
                process.stdin.close()
                process.stdout.close()
            status, out, err = BUILD.run_with_arguments(self.space.work, drives, ["--no-wait"])
        self.assertEqual(process.returncode, 0, "a pipe on standard input never holds the run")
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out.decode("latin-1"), expected_output(label=BUILD.expected_label(sim.mount_point))
                         .replace("press any key to exit.\n", ""))

    def test_one_dump_per_device_at_a_time(self):
        """A second run while a dump holds the device sends nothing and writes nothing; once
        the first has ended, the device is free again."""
        second_work = self.space.folder("second")
        # A slow device: the first run is still reading it while the second one starts.
        # (Its key wait cannot hold it: with standard input a pipe there is none.)
        with self.device("--read-rate", "200000") as sim:
            drives = [("E", sim.mount_point, "removable")]
            first = BUILD.start(self.space.work, drives)
            try:
                harness.read_until(first, harness.first_progress())
                # Under Wine the drive table is the prefix's, and E is defined already; a
                # run given drives takes them away at its end, under the first run's feet.
                status, out = BUILD.run(second_work, [] if BUILD.name == "windows" else drives)
                # A listing meanwhile tells the truth about the device, and leaves the dump be.
                listed, listing, _ = BUILD.run_with_arguments(
                    second_work, [] if BUILD.name == "windows" else drives, ["--list", "--drive", "E"])
                harness.read_until(first, b"press any key to exit.")
            finally:
                first.stdin.close()
                first.wait(timeout=harness.RUN_TIMEOUT)
                first.stdout.close()
            events = sim.events()
            again, _ = BUILD.run(self.space.folder("third"), drives)
        self.assertEqual(out.decode("latin-1"), BUSY_OUTPUT)
        self.assertEqual(status, 1)
        self.assertRegex(listing.decode("latin-1"), r"^E: removable \"MSXDEV\"( at \S+)?: the dump device, in use "
                                                     r"by another dump \(firmware \"SIMDEV FW 1\.02\"\)\n$")
        self.assertEqual(listed, 1)
        # The second run may only identify the device: everything else the device saw is
        # the first run's dump, one begin and 32 banks.
        self.assert_command_stream(events)
        self.assertEqual(self.space.snapshot(second_work), {})
        self.assertEqual(first.returncode, 0)
        self.assert_image_is_cartridge(self.image())
        self.assertEqual(again, 0, "the device is free once the first dump has ended")

    def test_a_busy_device_is_passed_over_for_the_next(self):
        """With two devices, a run while a dump holds the first takes the second; only when
        both are held is the run told that the device is in use."""
        # Slow devices: each holder is still reading its device while the next run starts.
        # (A key wait cannot hold a run: with standard input a pipe there is none.)
        def device(name):
            return harness.Simulator(SIM, self.space.root / "media" / name, self.rom,
                                     ("--read-rate", "200000"),
                                     log_file=self.space.root / f"{name}.log")
        with device("MSXDEV") as first_sim, device("MSXDEV2") as second_sim:
            drives = [("E", first_sim.mount_point, "removable"),
                      ("F", second_sim.mount_point, "removable")]
            # Under Wine the drive table is the prefix's: a run given drives takes them
            # away at its end, under the other runs' feet, so only the first gives them.
            later_drives = [] if BUILD.name == "windows" else drives
            holders = []
            # The runs end in the reverse order of their start, as the stack unwinds.
            with contextlib.ExitStack() as running:
                for name in ("first", "second"):
                    started = BUILD.start(self.space.folder(name), drives if not holders else later_drives)
                    holder = running.enter_context(harness.left_running(started))
                    holders.append(holder)
                    harness.read_until(holder, harness.first_progress())
                status, out = BUILD.run(self.space.folder("third"), later_drives)
                for holder in reversed(holders):
                    harness.read_until(holder, b"press any key to exit.")
            first_events, second_events = first_sim.events(), second_sim.events()
        self.assertEqual((status, out.decode("latin-1")), (1, BUSY_OUTPUT))
        self.assertEqual([holder.returncode for holder in holders], [0, 0])
        # The run told that both are in use sent nothing: each device saw one dump's
        # commands alone, one begin and 32 banks.
        self.assert_command_stream(first_events)
        self.assert_command_stream(second_events)
        for name in ("first", "second"):
            self.assert_image_is_cartridge((self.space.root / name / "msx_dump.rom").read_bytes())
        self.assertEqual(self.space.snapshot(self.space.root / "third"), {})

    def dump_with_report(self, drives, *arguments):
        status, out, err = BUILD.run_with_arguments(self.space.work, drives,
                                                    (*arguments, "--report", "report.json"))
        report = json.loads((self.space.work / "report.json").read_text(encoding="utf-8"))
        self.assertEqual(report["exit"]["status"], status, "the report gives the run's own status")
        return status, out.decode("latin-1"), err.decode("latin-1"), report

    def assert_report_basics(self, report, started, verify):
        self.assertEqual(report["tool"], "msxdump")
        self.assertRegex(report["version"], r"^\d+\.\d+\.\d+$")
        self.assertRegex(report["os"], r"^(Linux|Windows) \S")
        start = datetime.datetime.fromisoformat(report["start_time"].replace("Z", "+00:00"))
        self.assertLess(abs((start - started).total_seconds()), 60, "start time in UTC")
        self.assertGreater(report["duration_seconds"], 0)
        self.assertIs(report["verify"], verify)

    def assert_report_image(self, report, path, saved=True):
        image = (self.space.work / path).read_bytes()
        import zlib
        self.assertEqual(report["cwd"], BUILD.shown_path(self.space.work))
        self.assertEqual(report["image"], {"path": BUILD.shown_path(self.space.work / path), "saved": saved,
                                           "size": IMAGE_SIZE,
                                           "crc32": f"{zlib.crc32(image):08X}",
                                           "sha1": hashlib.sha1(image).hexdigest()})

    def test_report_of_a_verified_dump_with_an_unstable_bank(self):
        started = datetime.datetime.now(datetime.timezone.utc)
        with self.device("--unstable-bank", "3") as sim:
            status, out, err, report = self.dump_with_report([("E", sim.mount_point, "removable")], "--verify")
        self.assertEqual((status, err), (2, ""))
        self.assertIn("Bank 3 unstable: no two of 8 reads agree; they differ at ", out)
        self.assert_report_basics(report, started, True)
        self.assertEqual(report["device"], {"drive": "E", "label": BUILD.expected_label(sim.mount_point),
                                            "firmware": harness.FIRMWARE})
        banks = report["banks"]
        self.assertEqual([b["index"] for b in banks], list(range(BANK_COUNT)))
        unstable = banks.pop(3)
        self.assertEqual((unstable["reads"], unstable["result"], unstable["accepted"]), (8, "unstable", False))
        self.assertTrue(1 <= len(unstable["differing_ranges"]) <= 4)
        self.assertGreaterEqual(unstable["differing_range_count"], len(unstable["differing_ranges"]))
        self.assertTrue(all(0 <= r["offset"] and r["offset"] + r["length"] <= BANK_SIZE
                            for r in unstable["differing_ranges"]))
        ends = [(r["offset"], r["offset"] + r["length"]) for r in unstable["differing_ranges"]]
        self.assertTrue(all(end < start for (_, end), (start, _) in zip(ends, ends[1:])),
                        "ranges in order, apart")
        for bank in banks:
            self.assertEqual((bank["reads"], bank["result"], bank["accepted"], bank["differing_ranges"],
                              bank["stuck_lines"]), (2, "verified", True, [], []), bank)
        self.assertEqual(report["read"]["bytes"], (31 * 2 + 8) * BANK_SIZE)
        self.assertEqual(report["read"]["failed_banks"], 1)
        self.assertGreater(report["read"]["bytes_per_second"], 0)
        self.assert_report_image(report, "msx_dump.rom")
        self.assertEqual(report["exit"]["meaning"], f"the dump is incomplete: 1 of {BANK_COUNT} banks failed")

    def test_report_of_a_plain_dump_and_of_no_device(self):
        started = datetime.datetime.now(datetime.timezone.utc)
        with self.device() as sim:
            status, out, err, report = self.dump_with_report([("E", sim.mount_point, "removable")])
        self.assertEqual((status, out, err), (0, expected_output(label=BUILD.expected_label(sim.mount_point)), ""))
        self.assert_report_basics(report, started, False)
        self.assertEqual({(b["reads"], b["result"], b["accepted"]) for b in report["banks"]}, {(1, "read", True)})
        self.assert_report_image(report, "msx_dump.rom")
        self.assertEqual(report["exit"], {"status": 0, "meaning": "a complete dump was saved"})
        self.assert_image_is_cartridge(self.image())

        (self.space.work / "msx_dump.rom").unlink()
        status, out, err, report = self.dump_with_report([("E", self.space.folder("media", "STICK"), "removable")])
        self.assertEqual((status, out), (1, NO_DEVICE_OUTPUT))
        self.assertEqual((report["device"], report["read"], report["banks"], report["image"]), (None, None, [], None))
        self.assertEqual(report["exit"], {"status": 1, "meaning": "no device was found"})

    def test_report_of_a_run_that_read_nothing(self):
        """The device gone at the first command: no byte was read, so the report has no
        read, no bank and no image, and neither it nor the console gives a checksum."""
        with self.device("--disappear-after", "0") as sim:
            status, out, err, report = self.dump_with_report([("E", sim.mount_point, "removable")], "--verify")
        self.assertEqual((status, err), (2, ""))
        self.assertEqual(out, expected_output(label=BUILD.expected_label(sim.mount_point), failed_banks=BANK_COUNT,
                                              verify_tail=harness.verify_tail(None, 0)))
        self.assertEqual((report["read"], report["banks"], report["image"], report["finding"]), (None, [], None, None))
        self.assertEqual(report["exit"], {"status": 2, "meaning": "nothing was read from the cartridge, so no image was saved"})
        self.assertEqual(self.space.snapshot(), {"report.json": (self.space.work / "report.json").read_bytes()})

    def test_report_of_a_cartridge_that_stopped_answering(self):
        """A cartridge that resets after 20 reads: a plain run reports every bank read and
        accepted, as it always did, and the finding beside them; --verify reports the banks
        that went blank and every bank after them as not accepted, each with all its reads."""
        line = ("The cartridge stopped answering at bank 20: every bank from there on reads 0xFF, "
                "and no cartridge size ends there.")
        with self.device("--reset-after", "20") as sim:
            status, _, _, report = self.dump_with_report([("E", sim.mount_point, "removable")])
        self.assertEqual(status, 0)
        self.assertEqual(report["finding"], {"sign": "stopped", "bank": 20, "text": line})
        self.assertEqual({(b["reads"], b["result"], b["accepted"]) for b in report["banks"]}, {(1, "read", True)})
        self.assertEqual(report["read"]["bytes"], IMAGE_SIZE)

        with self.device("--reset-after", "40") as sim:
            status, _, _, report = self.dump_with_report([("E", sim.mount_point, "removable")], "--verify")
        self.assertEqual(status, 2)
        self.assertEqual(report["finding"]["bank"], 0)
        banks = [(b["reads"], b["result"], b["accepted"]) for b in report["banks"]]
        # Every bank read once, then 15, 14, ... 8 read again before the reset: verified.
        # Every other bank read 0xFF in its second read and its two further ones.
        self.assertEqual(banks, [(4, "went blank", False)] * 8 + [(2, "verified", True)] * 8 +
                         [(4, "went blank", False)] * 16)
        self.assertEqual(report["read"]["bytes"], (BANK_COUNT * 2 + 24 * 2) * BANK_SIZE)
        self.assertEqual(report["read"]["failed_banks"], 24)

    def test_a_report_that_cannot_be_written_fails_the_run(self):
        """Its folder is there when the run begins and gone at its end, or a FIFO or another
        program's file appears at its name meanwhile: the dump and its save go on; the run
        exits 2 and says why on standard error, as a failed save does, and what appeared is
        left alone."""
        import subprocess
        work = self.space.work
        cases = [("gone/report.json", 'the folder "gone" does not exist'),
                 ("late.json", "a file that is not a report of msxdump is there, and it is never replaced")]
        if BUILD.name == "native":  # FIFOs: POSIX file systems only
            cases.append(("fifo.json", '"fifo.json" is a FIFO, not a regular file'))
        for where, reason in cases:
            with self.subTest(report=where), self.device("--read-rate", "4000000") as sim:
                (work / "gone").mkdir()
                process = BUILD.start(work, [("E", sim.mount_point, "removable")], ["--report", where],
                                      stderr=subprocess.PIPE)
                harness.read_until(process, harness.first_progress())
                (work / "gone").rmdir()
                if where == "fifo.json":
                    os.mkfifo(work / where)
                if where == "late.json":  # another program's file, written during the dump
                    (work / where).write_bytes(b"another program's notes")
                out, err = process.communicate(b"", timeout=harness.RUN_TIMEOUT)
                self.assertEqual(process.returncode, 2)
                if BUILD.name == "windows":  # text mode, as wine.py says
                    out, err = out.replace(b"\r\n", b"\n"), err.replace(b"\r\n", b"\n")
                out = out.decode("latin-1")
                self.assertTrue(expected_output(label=BUILD.expected_label(sim.mount_point)).endswith(out), out)
                self.assertEqual(err.decode("latin-1"),
                                 f'msxdump: the report could not be written to "{where}": {reason}.\n')
                self.assert_image_is_cartridge(self.image())
            if where == "fifo.json":
                self.assertTrue((work / where).is_fifo())
                (work / where).unlink()
            if where == "late.json":
                self.assertEqual((work / where).read_bytes(), b"another program's notes")
                (work / where).unlink()
        self.assertEqual(sorted(self.space.snapshot()), ["msx_dump.rom"], "no stray file is left")

    def in_terminal(self, argv, env, stdout=None):
        """Runs argv as the session leader of a new terminal (a console window of its
        own), standard output to the file stdout when given; presses keys once the
        terminal shows a whole line that has "ress any key", until the run ends.
        Returns what the terminal showed and the exit status."""
        import pty
        import select
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(self.space.work)
            if stdout is not None:
                out = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(out, 1)
            os.execve(argv[0], argv, env)
        seen = b""
        try:
            while b"ress any key" not in seen or not seen.endswith(b"\n"):
                ready, _, _ = select.select([terminal], [], [], harness.RUN_TIMEOUT)
                if not ready:
                    self.fail(f"no prompt before the wait; the run printed {seen!r}")
                try:
                    seen += os.read(terminal, 4096)
                except OSError:  # the run ended without a prompt
                    break
            # The wait drops input that came before it, so a key sent at once may be lost:
            # it is sent again until the run ends, for as long as a run may take.
            deadline = time.monotonic() + harness.RUN_TIMEOUT
            code = None
            while code is None:
                if time.monotonic() > deadline:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                    self.fail("the run went on waiting after keys were pressed")
                try:
                    os.write(terminal, b"x")
                    if select.select([terminal], [], [], 0.2)[0]:
                        seen += os.read(terminal, 4096)
                except OSError:  # the run has ended and closed the terminal
                    time.sleep(0.05)
                done, status = os.waitpid(pid, os.WNOHANG)
                code = status if done else None
        finally:
            os.close(terminal)
        return seen.decode("latin-1").replace("\r\n", "\n"), os.waitstatus_to_exitcode(code)

    def test_every_wait_at_a_terminal_says_so(self):
        """Whenever a run waits for a key with a person at the terminal, the terminal shows
        why, and standard output keeps its lines byte for byte: after no device (the
        terminal its own, or a shell's), and after a dump whose standard output is a file
        (the prompt on standard output is then not seen). A dump whose standard output is
        the terminal shows its prompt once."""
        if BUILD.name != "native":
            self.skipTest("needs a console opened for the program alone: a terminal here")
        stick = self.space.folder("media", "STICK")
        # Started by a shell that goes on after it, msxdump does not lead the terminal's session.
        shell = ["/bin/sh", "-c", '"$0" "$@"; exit $?', str(BUILD.exe)]
        own = "Press any key to close this window.\n"
        waiting = "msxdump is waiting: press any key to exit.\n"
        no_device = [("E", stick, "removable")]
        cases = [("no device, its own terminal", [str(BUILD.exe)], no_device, False, NO_DEVICE_OUTPUT, own),
                 ("no device, in a shell", shell, no_device, False, NO_DEVICE_OUTPUT, waiting),
                 ("a dump into a file, in a shell", shell, None, True, expected_output(), waiting),
                 ("a dump at the terminal, in a shell", shell, None, False, expected_output(), None)]
        for what, argv, drives, to_file, out, notice in cases:
            with self.subTest(what), self.device() as sim:
                (self.space.work / "msx_dump.rom").unlink(missing_ok=True)
                env = BUILD.environment(drives or [("E", sim.mount_point, "removable")], self.space.work)
                stdout = self.space.root / "out.txt" if to_file else None
                shown, status = self.in_terminal(argv, env, stdout)
                self.assertEqual(status, 1 if drives else 0)
                if to_file:
                    self.assertEqual(stdout.read_bytes().decode("latin-1"), out)
                else:
                    self.assertTrue(shown.startswith(out), shown)
                if notice is None:
                    self.assertEqual(shown.count("ress any key"), 1, shown)
                else:
                    self.assertTrue(shown.endswith(notice), shown)

    def test_info_prompts_only_on_standard_error(self):
        """msxdump-info leading its terminal session waits for a key, with the prompt on
        the terminal; standard output, redirected to a file, holds its JSON alone."""
        if BUILD.name != "native" or INFO is None:
            self.skipTest("needs msxdump-info and a terminal")
        (self.space.work / "dump.rom").write_bytes(self.cartridge)
        out = self.space.root / "o.json"
        shown, status = self.in_terminal([INFO, "--json", "dump.rom"], dict(os.environ), out)
        self.assertEqual(status, 0)
        self.assertIn("press any key to exit.\n", shown)
        for line in out.read_text(encoding="utf-8").splitlines():
            json.loads(line)

    def test_the_report_names_its_image_from_any_folder(self):
        """cd rel/a && msxdump -o b/game.rom --report ../c/r.json: the report holds the
        image's full path and the folder of the run, and msxdump-info finds the image
        from elsewhere."""
        run_folder = self.space.folder("rel", "a")
        self.space.folder("rel", "a", "b")
        self.space.folder("rel", "c")
        with self.device() as sim:
            status, out, err = BUILD.run_with_arguments(run_folder, [("E", sim.mount_point, "removable")],
                                                        ["-o", "b/game.rom", "--report", "../c/r.json"])
        self.assertEqual((status, err), (0, b""))
        report = json.loads((self.space.root / "rel" / "c" / "r.json").read_text(encoding="utf-8"))
        self.assertEqual(report["cwd"], BUILD.shown_path(run_folder))
        self.assertEqual(report["image"]["path"], BUILD.shown_path(run_folder / "b" / "game.rom"))
        if INFO is None or BUILD.name != "native":
            return
        done = harness.run_command([INFO, "--report", "rel/c/r.json"], self.space.root, b"")
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))

    def test_identify_names_the_cartridge_from_a_dat(self):
        """msxdump --identify, with msxdump-info beside it as the packages install them,
        ends with the verdict of a DAT file that lists the cartridge; everything before
        it, and the exit status, are those of a plain run. Without msxdump-info beside it
        the dump is just the same, and one line on standard error says why no verdict came."""
        if INFO is None:
            self.skipTest("needs msxdump-info")
        folder = self.space.folder("bin")
        for program in (BUILD.exe, INFO):
            shutil.copy2(program, folder)
        (self.space.root / "mine.dat").write_text(
            'clrmamepro ( name "Mine" )\ngame ( name "Demo Cartridge (2026)" rom ( name "demo.rom" '
            f'size {IMAGE_SIZE} crc {zlib.crc32(self.cartridge):08x} '
            f'sha1 {hashlib.sha1(self.cartridge).hexdigest()} ) )\n')
        dat = "../mine.dat"  # from the work folder, the same on every build
        prompt = "press any key to exit.\n"
        verdict = ("Identified: Demo Cartridge (2026)\n  good, from DAT Mine (no dump flag)\n"
                   "  2 MiB at 0x000000 of the image, mapper none given\n")
        cases = [("msxdump-info beside it", folder / BUILD.exe.name, ["--identify", "--dat", dat],
                  expected_output().replace(prompt, verdict + prompt), r"\A\Z"),
                 ("--dat alone asks for it", folder / BUILD.exe.name, ["--dat", dat],
                  expected_output().replace(prompt, verdict + prompt), r"\A\Z"),
                 ("no msxdump-info beside it", BUILD.exe, ["--identify"], expected_output(),
                  r"\Amsxdump: the image could not be identified: "
                  r"(\S+/msxdump-info is not there|msxdump-info\.exe is not beside msxdump\.exe); "
                  r"run: msxdump-info msx_dump\.rom\n\Z")]
        # An msxdump-info that PATH finds first is never the one asked.
        stray = self.space.folder("stray")
        (stray / "msxdump-info").write_text("#!/bin/sh\necho '{\"databases\":[],\"verdict\":null}'\n")
        (stray / "msxdump-info").chmod(0o755)
        setting = {"PATH": f"{stray}:{os.environ.get('PATH', '')}"}
        if BUILD.name == "windows":
            # The copies lie outside the build folder, whose Wine prefix they must still use.
            setting["MSXDUMP_WINEPREFIX"] = BUILD.prefix()
        for what, program, arguments, out, err in cases:
            with self.subTest(what), self.device() as sim, unittest.mock.patch.dict(os.environ, setting):
                (self.space.work / "msx_dump.rom").unlink(missing_ok=True)
                status, got, errors = BUILD.run_with_arguments(
                    self.space.work, [("E", sim.mount_point, "removable")], arguments, exe=program)
                self.assertEqual((status, got.decode("latin-1")), (0, out))
                self.assertRegex(errors.decode("latin-1"), err)
                self.assert_image_is_cartridge(self.image())

    def test_outside_text_is_shown_with_control_characters_escaped(self):
        """A label that would clear the screen prints as text; the suggested msxdump-info
        command, pasted into sh, gets the very names that were saved."""
        if BUILD.name != "native":
            self.skipTest("labels come from folder names and commands are pasted into sh on the native build")
        label = "MSX\x1b[2JDEV"
        with self.device(name=label) as sim:
            status, out = self.dump([("E", sim.mount_point, "removable")])
        self.assertEqual(status, 0)
        self.assertIn("Driver label: MSX\\x1B[2JDEV\n", out)
        self.assertNotIn("\x1b", out)
        stub = self.space.folder("bin") / "msxdump-info"
        stub.write_text('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done\n')
        stub.chmod(0o755)
        import subprocess
        env = dict(os.environ, PATH=f"{stub.parent}:{os.environ['PATH']}")
        for name, words in [("-dash.rom", ["--", "-dash.rom"]), ("$HOME `id` it's.rom", ["$HOME `id` it's.rom"])]:
            with self.subTest(name=name), self.device() as sim:
                status, out, _ = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                          ["--verify", "-o", name])
                self.assertEqual(status, 0)
                command = re.search(r"run: (.*)\n", out.decode("latin-1")).group(1)
                pasted = subprocess.run(["sh", "-c", command], cwd=self.space.work, env=env,
                                        capture_output=True, check=True)
                self.assertEqual(pasted.stdout.decode().splitlines(), words)
                self.assertEqual((self.space.work / name).read_bytes(), self.cartridge)


def block_answer(n, length):
    """The simulated device's n-th answer to the block query: a numbered title, its
    terminating zero, then bytes that count on from n."""
    title = f"BLOCK ANSWER #{n}".encode() + b"\0"
    return (title + bytes((i + n) & 0xFF for i in range(len(title), length)))[:length]


class ServiceCommands(unittest.TestCase):
    """Each service command reaches the device as it was sent, and the answers come back."""

    def test_every_service_command_once(self):
        space = harness.Workspace()
        self.addCleanup(space.cleanup)
        _, rom = space.cartridge()
        with harness.Simulator(SIM, space.root / "media" / harness.LABEL, rom) as sim:
            status, out = BUILD.run_program(SERVICE_CLIENT, space.work,
                                            [("E", sim.mount_point, "removable")])
            events = sim.events()
        data = bytes((i * 13) & 0xFF for i in range(600))
        commands = [e for e in events
                    if not e.startswith(("read ", "write CMD.CMD", "fsync"))]
        self.assertEqual(commands, [
            "boot-mode bytes=424f4f54",
            "boot-mode bytes=00010000",
            "service-0a",
            "service-e0 value=0x00010000",
            "query-word value=0x0000ff00 answer=0x5aa5",
            "write-data address=0x00001000 length=256 data=" + data[:256].hex(),
            "write-data address=0x00001100 length=256 data=" + data[256:512].hex(),
            "write-data address=0x00001200 length=88 data=" + data[512:].hex(),
            "query-block",
            "query-block",
            "service-ff",
        ])
        self.assertIn("write CMD.CMD offset=0 length=1536", events,
                      "the data write is one batch in one write")
        lines = out.decode("latin-1").splitlines()
        self.assertEqual(status, 0)
        self.assertEqual(lines, [
            "boot-mode 0x81 -> 512", "boot-mode 0x01 -> 512", "service-0a -> 512",
            "service-e0 0x00010000 -> 512", "query-word 0x0000ff00 -> 0x5aa5",
            "write-data 600 -> 1536",
            "query-block 64 -> 1 " + block_answer(1, 64).hex(),
            "query-block 1500 -> 1 " + block_answer(2, 1500).hex(),
            "service-ff -> 512"])


def main():
    global BUILD, SIM, SERVICE_CLIENT, INFO
    parser = argparse.ArgumentParser()
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--service-client", required=True)
    parser.add_argument("--build", default="native", choices=["native", "windows"])
    parser.add_argument("--info", help="msxdump-info, for the scenarios that read a report back")
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    SERVICE_CLIENT = os.path.abspath(args.service_client)
    INFO = os.path.abspath(args.info) if args.info else None
    BUILD = harness.build_of(args.build, args.msxdump)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
