"""End-to-end scenarios of a dump run, against the simulated device.

Usage: dump_scenarios.py --msxdump EXE --sim SIM [--build native|windows] [unittest args]

The faults a dump can meet (the device going away, refused commands, a failed save, a
closed standard input) are in fault_matrix.py.
"""

import argparse
import os
import re
import sys
import unittest

import harness
from harness import (BANK_COUNT, BANK_SIZE, BUSY_OUTPUT, IMAGE_SIZE, NO_DEVICE_OUTPUT,
                     expected_output)

BUILD = None
SIM = None
SERVICE_CLIENT = None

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
        self.assertEqual(writes, ["write CMD.CMD offset=0 length=512"] * 33,
                         "each command is one write of one sector")

    def test_complete_dump_with_commands_written_through(self):
        with self.device("--write-through") as sim:
            status, out = self.dump([("E", sim.mount_point, "removable")])
            events = sim.events()
        self.assertEqual(out, expected_output(label=BUILD.expected_label(sim.mount_point)))
        self.assertEqual(status, 0)
        self.assert_image_is_cartridge(self.image())
        self.assert_command_stream(events)
        self.assertEqual(events.count("fsync CMD.CMD"), 33)

    def test_no_device(self):
        stick = self.space.folder("media", "STICK")
        status, out = self.dump([("E", stick, "removable")])
        self.assertEqual(out, NO_DEVICE_OUTPUT)
        self.assertEqual(status, 1)
        self.assertEqual(self.space.snapshot(), {})
        self.assertEqual(self.space.snapshot(stick), {}, "nothing is written to any drive")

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

    def test_one_dump_per_device_at_a_time(self):
        """A second run while a dump holds the device sends nothing and writes nothing; once
        the first has ended, the device is free again."""
        second_work = self.space.folder("second")
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            first = BUILD.start(self.space.work, drives)
            try:
                # The first run waits for a key at its end, still holding the device.
                harness.read_until(first, b"press any key to exit.")
                before = sim.events()
                status, out = BUILD.run(second_work, drives)
                during = sim.events()[len(before):]
            finally:
                first.stdin.close()
                first.stdout.close()
                first.wait(timeout=harness.RUN_TIMEOUT)
            again, _ = BUILD.run(self.space.folder("third"), drives)
        self.assertEqual(out.decode("latin-1"), BUSY_OUTPUT)
        self.assertEqual(status, 1)
        self.assertEqual([e for e in during if not e.startswith("read T-DRIVER.DMP")], [],
                         "the second run may only identify the device")
        self.assertEqual(self.space.snapshot(second_work), {})
        self.assertEqual(first.returncode, 0)
        self.assert_image_is_cartridge(self.image())
        self.assertEqual(again, 0, "the device is free once the first dump has ended")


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
    global BUILD, SIM, SERVICE_CLIENT
    parser = argparse.ArgumentParser()
    parser.add_argument("--msxdump", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--service-client", required=True)
    parser.add_argument("--build", default="native", choices=["native", "windows"])
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    SERVICE_CLIENT = os.path.abspath(args.service_client)
    if args.build == "native":
        BUILD = harness.NativeBuild(os.path.abspath(args.msxdump))
    else:
        import wine
        BUILD = wine.WineBuild(os.path.abspath(args.msxdump))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
