"""Save scenarios: the image is never lost and never put where it does not belong.

- a file that appears at the image's name while an incomplete image is written is kept
  (the race widened with strace, native build);
- an interrupt (SIGINT, SIGTERM, SIGHUP) during the save removes the temporary file,
  says so, and leaves the earlier image as it was (native build);
- stale temporaries of earlier runs never block a save;
- an image whose name is held open by another program, without delete sharing, is kept
  under a free name beside it, and the line below the save line says why and where;
- --output names the image, and the incomplete rule follows it;
- an earlier image of another cartridge at the image's name is kept under the first
  free numbered name, also when two runs save into one folder at once; the same image
  saved again replaces it without a word;
- every output name is checked before anything is sent to the device: a FIFO, a device,
  a symbolic link or a folder, --report naming the image, an option given as a name;
- long paths and long names are saved as any other;
- names and folders beyond ASCII are saved, shown and reported as they are.

Usage: save_scenarios.py --msxdump EXE --sim SIM --hold-file EXE [--build native|windows]
                         [unittest args]
"""

import argparse
import json
import os
import re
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
# The flush of the image is the first fsync after the commands (begin, then one a bank).
IMAGE_FSYNC = 1 + BANK_COUNT + 1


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

    def test_an_interrupt_during_the_reads_keeps_what_was_read_under_the_incomplete_name(self):
        """Each signal comes while a read hangs (a device of 40 kB/s, 1.6 s a bank) or, with
        --verify, between reads: the banks settled so far (read, or verified) are saved
        as an incomplete image beside the earlier one, every other bank zero, one line
        says so, and the run exits 2."""
        if BUILD.name != "native":
            self.skipTest("signals reach the native build only")
        work = self.space.work
        runs = ((signal.SIGINT, (), "40000"), (signal.SIGTERM, (), "40000"), (signal.SIGHUP, (), "40000"),
                (signal.SIGTERM, ("--verify",), "1000000"))
        for signal_number, arguments, rate in runs:
            with self.subTest(signal=signal_number.name, arguments=arguments):
                for left in work.iterdir():
                    left.unlink()
                (work / "msx_dump.rom").write_bytes(EARLIER)
                with self.device("--read-rate", rate) as sim:
                    process = BUILD.start(work, [("E", sim.mount_point, "removable")], arguments)
                    seen = harness.read_until(process, harness.first_progress() + b"\r")
                    os.kill(process.pid, signal_number)
                    status, out = self.finish(process)
                out = seen.decode("latin-1") + out
                done = "verified" if arguments else "read"
                match = re.search(rf"\nInterrupted: the (\d+) banks {done} so far are saved as an incomplete "
                                  r'image\.\nSave file "msx_dump\.incomplete\.rom" success\.\n\Z', out)
                self.assertTrue(match, out)
                self.assertEqual(status, 2)
                files = self.space.snapshot()
                self.assertEqual(files.pop("msx_dump.rom"), EARLIER, "the earlier image was touched")
                image = files.pop("msx_dump.incomplete.rom")
                self.assertEqual(files, {}, "a stray file")
                kept = []
                for bank in range(BANK_COUNT):
                    part = image[bank * BANK_SIZE:(bank + 1) * BANK_SIZE]
                    if part == self.cartridge[bank * BANK_SIZE:(bank + 1) * BANK_SIZE]:
                        kept.append(bank)
                    else:
                        self.assertEqual(part, bytes(BANK_SIZE), f"bank {bank} holds what no rule vouched for")
                self.assertEqual(len(kept), int(match.group(1)))
                if not arguments:
                    self.assertEqual(kept, [0], "the bank under way when the signal came is not kept")

    def test_an_interrupt_while_an_earlier_image_is_set_aside_loses_nothing(self):
        """An earlier image of another cartridge is moved aside before the new one takes
        its name: every move is held back 1.5 s, and the signal arrives before, between
        and after them. Whatever the moment, both images survive and nothing is left."""
        build = self.traced("-e", "trace=rename,renameat,renameat2,link,linkat",
                            "-e", "inject=rename,renameat,renameat2,link,linkat:delay_enter=1500000")
        work = self.space.work
        for delay in (0.5, 2.0, 3.5, 5.0):
            with self.subTest(signal_after=delay):
                for left in work.iterdir():
                    left.unlink()
                (work / "msx_dump.rom").write_bytes(EARLIER)
                with self.device() as sim:
                    process = build.start(work, [("E", sim.mount_point, "removable")])
                    wait_for(lambda: any((work / name).stat().st_size == len(self.cartridge)
                                         for name in temporaries(work)),
                             "the whole image in its temporary file")
                    time.sleep(delay)
                    if process.poll() is None:
                        os.kill(child_of(process.pid), signal.SIGINT)
                    status, out = self.finish(process)
                after = self.space.snapshot()
                self.assertEqual(temporaries(work), [], "a temporary file was left behind")
                if after == {"msx_dump.rom": EARLIER}:
                    self.assertEqual(status, 2, out)  # stopped before any move
                else:
                    self.assertEqual(after, {"msx_dump.rom": self.cartridge, "msx_dump.1.rom": EARLIER}, out)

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
            with harness.left_running(BUILD.start(work, [], ["msx_dump.rom"], HOLD_FILE)) as holder:
                self.assertEqual(harness.read_until(holder, b"\n").strip(), b"held")
                status, out = BUILD.run(work, drives)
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
            self.assertIn(json.dumps(BUILD.shown_path(work / "ゲーム.rom"), ensure_ascii=False).encode(), raw,
                          "the report names the image in UTF-8")

            (work / "msx_dump.rom").write_bytes(EARLIER)
            with harness.left_running(BUILD.start(work, [], ["msx_dump.rom"], HOLD_FILE)) as holder:
                self.assertEqual(harness.read_until(holder, b"\n").strip(), b"held")
                status, out, _ = BUILD.run_with_arguments(work, drives, ["--report", "レポート.json"])
        kept = BUILD.shown_path(work / "msx_dump.1.rom")
        self.assertEqual(out.decode("utf-8"), expected_output(
            label=self.label(), saved=False, reason="the file is in use by another program", kept=kept))
        self.assertEqual(status, 2)
        self.assertEqual((work / "msx_dump.1.rom").read_bytes(), self.cartridge)
        report = json.loads((work / "レポート.json").read_text(encoding="utf-8"))
        self.assertEqual((report["image"]["path"], report["image"]["saved"]), (kept, False))


    def other_cartridge(self):
        data = harness.make_cartridge(2)
        rom = self.space.root / "other.rom"
        rom.write_bytes(data)
        return data, rom

    def test_an_earlier_image_of_another_cartridge_is_kept(self):
        """Cartridge after cartridge into one folder: each earlier image moves to the first
        free numbered name before the new one takes the name; the same cartridge dumped
        again replaces its image without a word. The same holds for the incomplete name."""
        work = self.space.work
        other, other_rom = self.other_cartridge()
        (work / "msx_dump.1.rom").write_bytes(b"taken")
        kept_line = 'The file that was at "{0}" is kept as "{1}".\n'
        runs = [  # (cartridge file, device options, where it goes, line on the earlier file)
            (self.rom, (), "msx_dump.rom", ""),
            (other_rom, (), "msx_dump.rom", kept_line.format("msx_dump.rom", "msx_dump.2.rom")),
            (other_rom, (), "msx_dump.rom", ""),
            (self.rom, ("--disappear-after", "5"), "msx_dump.incomplete.rom", ""),
            (other_rom, ("--disappear-after", "5"), "msx_dump.incomplete.rom",
             kept_line.format("msx_dump.incomplete.rom", "msx_dump.incomplete.1.rom")),
        ]
        for rom, options, file, line in runs:
            with self.subTest(rom=rom.name, options=options):
                with harness.Simulator(SIM, self.space.root / "media" / harness.LABEL, rom, options) as sim:
                    status, out = BUILD.run(work, [("E", sim.mount_point, "removable")])
                failed = 27 if options else 0
                want = expected_output(label=self.label(), failed_banks=failed, file=file)
                self.assertEqual(out.decode("latin-1"), want.replace(" success.\n", " success.\n" + line, 1))
                self.assertEqual(status, 2 if failed else 0)
        after = self.space.snapshot()
        self.assertEqual(after.pop("msx_dump.rom"), other)
        self.assertEqual(after.pop("msx_dump.2.rom"), self.cartridge)
        self.assertEqual(after.pop("msx_dump.1.rom"), b"taken")
        self.assertEqual(after.pop("msx_dump.incomplete.rom")[:5 * BANK_SIZE], other[:5 * BANK_SIZE])
        self.assertEqual(after.pop("msx_dump.incomplete.1.rom")[:5 * BANK_SIZE], self.cartridge[:5 * BANK_SIZE])
        self.assertEqual(after, {}, "a temporary file was left behind")

    def test_a_report_never_replaces_the_earlier_image_moved_to_its_name(self):
        """--report msx_dump.1.rom is free when the run begins; the earlier image takes
        that name during the save, and the report then gives way."""
        work = self.space.work
        (work / "msx_dump.rom").write_bytes(EARLIER)
        with self.device() as sim:
            status, out, err = BUILD.run_with_arguments(work, [("E", sim.mount_point, "removable")],
                                                        ["--report", "msx_dump.1.rom"])
        want = expected_output(label=self.label()).replace(
            " success.\n", ' success.\nThe file that was at "msx_dump.rom" is kept as "msx_dump.1.rom".\n', 1)
        self.assertEqual((status, out.decode("latin-1"), err.decode("latin-1")),
                         (2, want, 'msxdump: the report could not be written to "msx_dump.1.rom": an image is '
                                   'kept there now.\n'))
        self.assertEqual(self.space.snapshot(), {"msx_dump.rom": self.cartridge, "msx_dump.1.rom": EARLIER})

    def test_two_devices_dumped_at_once_into_one_folder_keep_both_images(self):
        """Every move is held back 1 s, so that both runs find the name free, then taken."""
        build = self.traced("-e", "trace=rename,renameat,renameat2,link,linkat",
                            "-e", "inject=rename,renameat,renameat2,link,linkat:delay_enter=1000000")
        work = self.space.work
        other, other_rom = self.other_cartridge()
        media = self.space.root / "media"
        with harness.Simulator(SIM, media / "MSXDEV", self.rom, log_file=self.space.root / "a.log") as first, \
                harness.Simulator(SIM, media / "MSXDEV2", other_rom, log_file=self.space.root / "b.log") as second:
            drives = [("E", first.mount_point, "removable"), ("F", second.mount_point, "removable")]
            runs = [build.start(work, drives) for _ in range(2)]
            results = [self.finish(run) for run in runs]
        self.assertEqual([status for status, _ in results], [0, 0], results)
        for _, out in results:
            self.assertIn('Save file "msx_dump.rom" success.\n', out)
        after = self.space.snapshot()
        self.assertEqual(sorted(after), ["msx_dump.1.rom", "msx_dump.rom"], "a temporary file was left behind")
        self.assertEqual(sorted(after.values()), sorted([self.cartridge, other]), "an image was lost")

    def test_output_names_are_checked_before_anything_is_sent(self):
        """A name that cannot or must not take the image or the report costs a line on
        standard error and exit status 2; the device is not even looked at."""
        work = self.space.work
        (work / "sub").mkdir()
        (work / "target.rom").write_bytes(EARLIER)
        (work / "msx_dump.rom").write_bytes(EARLIER)  # a good earlier image, to be kept
        native = BUILD.name == "native"
        if native:  # FIFOs, device nodes and symbolic links: POSIX file systems only
            os.mkfifo(work / "fifo.rom")
            os.symlink("target.rom", work / "link.rom")
            os.symlink("nowhere.rom", work / "dangling.rom")
            os.link(work / "target.rom", work / "hardlink.json")
            os.symlink("sub", work / "alias")  # a folder by another name
        image = 'msxdump: the image cannot be saved as "{0}": '
        report = 'msxdump: the report cannot be written to "{0}": '
        link = '"{0}" is a symbolic link, and a link is neither replaced nor written through.\n'
        device = '"{0}" is {1}, not a regular file.\n'
        cases = [  # (arguments, standard error, native only)
            (["-o", "fifo.rom"], image.format("fifo.rom") + device.format("fifo.rom", "a FIFO"), True),
            (["-o", "/dev/null"], image.format("/dev/null") + device.format("/dev/null", "a device"), True),
            (["-o", "link.rom"], image.format("link.rom") + link.format("link.rom"), True),
            (["-o", "dangling.rom"], image.format("dangling.rom") + link.format("dangling.rom"), True),
            (["--report", "fifo.rom"], report.format("fifo.rom") + device.format("fifo.rom", "a FIFO"), True),
            (["-o", "target.rom", "--report", "hardlink.json"],
             'msxdump: --report names the image\'s own file "target.rom"; give the report a name of its own.\n', True),
            (["-o", "sub"], image.format("sub") + '"sub" is a folder.\n', False),
            (["-o", "sub/"], image.format("sub/") + '"sub/" names a folder, not a file.\n', False),
            (["-o", "nowhere/x.rom"], image.format("nowhere/x.rom") + 'the folder "nowhere" does not exist.\n', False),
            (["-o", "target.rom/x.rom"], image.format("target.rom/x.rom") + '"target.rom" is not a folder.\n', False),
            (["--report", "sub"], report.format("sub") + '"sub" is a folder.\n', False),
            (["-o", "x\\"], image.format("x\\") + '"x\\" names a folder, not a file.\n', False),
            (["--report", "msx_dump.rom"],
             'msxdump: --report names the image\'s own file "msx_dump.rom"; give the report a name of its own.\n', False),
            (["-o", "sub/g.rom", "--report", "sub/../sub/./g.rom"],
             'msxdump: --report names the image\'s own file "sub/g.rom"; give the report a name of its own.\n', False),
            (["--verify", "--report", "msx_dump.incomplete.rom"],
             'msxdump: --report names "msx_dump.incomplete.rom", where an incomplete image is saved; give the '
             'report a name of its own.\n', False),
            (["-o", "--verify"], 'msxdump: option -o takes a file name, not the option "--verify"; write ./--verify '
                                 'for a file of that name (msxdump --help lists the options)\n', False),
            (["--report", "--no-wait"], 'msxdump: option --report takes a file name, not the option "--no-wait"; '
                                        'write ./--no-wait for a file of that name (msxdump --help lists the '
                                        'options)\n', False),
        ]
        # Names that cannot be made, and files that are not the program's own.
        long_name = "n" * 256 + ".rom"
        too_long = 'the name "{0}" is longer than its folder allows ({1} of at most 255).\n'
        (work / "other.json").write_text('{"tool": "another"}')
        not_a_report = 'a file that is not a report of msxdump is there, and it is never replaced.\n'
        cases += [
            (["-o", long_name], image.format(long_name) + too_long.format(long_name, 260), False),
            (["--report", long_name], report.format(long_name) + too_long.format(long_name, 260), False),
            (["--report", "target.rom"], report.format("target.rom") + not_a_report, False),
            (["--report", "other.json"], report.format("other.json") + not_a_report, False),
            (["--drive", "E", "-o", "E:\\x.rom"], image.format("E:\\x.rom") + "it is on the dump device's drive E:, "
             "where nothing but the device's own files is written.\n", False),
        ]
        if native:  # names of files not there yet, through a link to their folder
            cases.append((["-o", "sub/n.rom", "--report", "alias/n.incomplete.rom"],
                          'msxdump: --report names "sub/n.incomplete.rom", where an incomplete image is saved; give the '
                          'report a name of its own.\n', True))
        if native:  # a path past PATH_MAX through folders that exist
            deep = "sub/" + "../sub/" * 600 + "x.rom"
            cases.append((["-o", deep], image.format(deep) + "the path is longer than the system allows "
                          f"({len(deep)} of at most 4095).\n", True))
        else:  # past MAX_PATH, which msxdump.exe is held to
            deep = "sub\\" + "d" * 250 + ".rom"
            full = len(BUILD.shown_path(work)) + 1 + len(deep)
            cases += [
                (["-o", deep], image.format(deep) + f"the path is longer than the system allows ({full} of at most "
                 "259).\n", False),
                (["-o", "x.rom:s"], image.format("x.rom:s") + '"x.rom:s" names a stream inside the file "x.rom", not a '
                 "file of its own.\n", False),
                # The same name in other spellings of Windows: case over all of Unicode, '/', trailing dots.
                (["-o", "\u00c9t\u00e9.rom", "--report", "\u00e9T\u00c9.ROM"],
                 'msxdump: --report names the image\'s own file "\u00c9t\u00e9.rom"; give the report a name of its '
                 "own.\n", False),
                (["-o", "sub\\g.rom", "--report", "sub/G.rom."],
                 'msxdump: --report names the image\'s own file "sub\\g.rom"; give the report a name of its own.\n',
                 False),
                (["-o", "\\\\?\\" + BUILD.shown_path(work) + "\\g.rom", "--report", "g.rom"],
                 'msxdump: --report names the image\'s own file "\\\\?\\' + BUILD.shown_path(work) +
                 '\\g.rom"; give the report a name of its own.\n', False),
            ]
            cases += [(["-o", name], image.format(name) + '"{0}" names the device {1} of Windows, not a file.\n'.format(
                name, device), False) for name, device in [("COM\u00b9.rom", "COM\u00b9"), ("lpt\u00b3", "LPT\u00b3"),
                                                           ("com0.rom", "COM0")]]
        if not native:  # Windows opens these as devices in every folder, whatever the extension
            device_name = '"{0}" names the device {1} of Windows, not a file.\n'
            cases += [(["-o", name], image.format(name) + device_name.format(name.split("\\")[-1], device), False)
                      for name, device in [("NUL", "NUL"), ("aux.rom", "AUX"), ("CON", "CON"),
                                           ("sub\\Com1.rom", "COM1"), ("lpt9", "LPT9")]]
            cases.append((["--report", "prn.json"], report.format("prn.json") +
                          device_name.format("prn.json", "PRN"), False))
        before = self.space.snapshot()
        with self.device() as sim:
            for arguments, error, native_only in cases:
                if native_only and not native:
                    continue
                with self.subTest(arguments=arguments):
                    status, out, err = BUILD.run_with_arguments(work, [("E", sim.mount_point, "removable")], arguments)
                    self.assertEqual((status, out.decode("utf-8"), err.decode("utf-8")), (2, "", error))
            events = sim.events()
        self.assertEqual(events, [], "the device was sent something")
        self.assertEqual(self.space.snapshot(), before)
        if native:
            self.assertTrue((work / "fifo.rom").is_fifo() and (work / "link.rom").is_symlink())
            self.assertTrue((work / "dangling.rom").is_symlink())

    def test_a_report_replaces_only_an_earlier_report(self):
        """A second run with the same --report replaces the first run's report; an image
        named as the output on the device's own drive, found only by the search, is refused
        before the first command."""
        work = self.space.work
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            for run in range(2):
                status, out, err = BUILD.run_with_arguments(work, drives, ["-o", f"{run}.rom", "--report", "r.json"])
                self.assertEqual((status, err), (0, b""), f"run {run}")
                self.assertTrue(json.loads((work / "r.json").read_text())["image"]["path"].endswith(f"{run}.rom"))
            def commands():
                return [event for event in sim.events() if event.startswith("write CMD.CMD")]
            before = commands()
            status, out, err = BUILD.run_with_arguments(work, drives, ["-o", "E:\\x.rom"])
            self.assertEqual(commands(), before, "the device was sent a command")
        self.assertEqual((status, out.decode("utf-8"), err.decode("utf-8")),
                         (2, "start dump.\n", 'msxdump: the image cannot be saved as "E:\\x.rom": it is on the dump '
                          "device's drive E:, where nothing but the device's own files is written.\n"))
        self.assertEqual(sorted(self.space.snapshot()), ["0.rom", "1.rom", "r.json"])

    def test_a_drive_relative_name_is_staged_on_its_own_drive(self):
        """-o C:NAME, run from another drive, with a name so long that the temporary takes
        the short form: the temporary is staged on drive C too, and the move never crosses
        volumes (Windows only: elsewhere "C:" is part of a name)."""
        if BUILD.name == "native":
            self.skipTest("a drive-relative name is a Windows form")
        name = "r" * 245 + ".rom"
        target = Path(BUILD.prefix()) / "drive_c" / name
        self.addCleanup(lambda: target.unlink(missing_ok=True))
        with self.device() as sim:
            status, out, err = BUILD.run_with_arguments(self.space.work, [("E", sim.mount_point, "removable")],
                                                        ["-o", "C:" + name])
        self.assertEqual((status, err), (0, b""), out)
        self.assertEqual(target.read_bytes(), self.cartridge)
        self.assertEqual(list(self.space.work.iterdir()), [], "nothing is staged in the current folder")

    def test_what_appears_at_the_name_during_the_dump_is_left_alone(self):
        """A folder, a symbolic link or a FIFO put at msx_dump.rom while the device is
        read: the image is kept beside it, and what is there stays as it was."""
        work = self.space.work
        (work / "target.rom").write_bytes(EARLIER)
        makers = {"a folder": (lambda path: path.mkdir(), "a folder is at that name")}
        if BUILD.name == "native":  # symbolic links and FIFOs: POSIX file systems only
            makers["a symbolic link"] = (lambda path: path.symlink_to("target.rom"), "a symbolic link is at that name")
            makers["a FIFO"] = (lambda path: os.mkfifo(path), "a device, a pipe or a socket is at that name")
        for what, (make, reason) in makers.items():
            with self.subTest(what=what):
                with self.device("--read-rate", "4000000") as sim:
                    process = BUILD.start(work, [("E", sim.mount_point, "removable")])
                    harness.read_until(process, harness.first_progress())
                    make(work / "msx_dump.rom")
                    status, out = self.finish(process)
                kept = work / "msx_dump.1.rom"
                if BUILD.name == "windows":  # text mode, as wine.py says
                    out = out.replace("\r\n", "\n")
                want = expected_output(label=self.label(), saved=False, reason=reason, kept=BUILD.shown_path(kept))
                self.assertTrue(want.endswith(out), out)  # the start was read while waiting
                self.assertEqual(status, 2)
                self.assertEqual(kept.read_bytes(), self.cartridge)
                self.assertEqual((work / "target.rom").read_bytes(), EARLIER)
                path = work / "msx_dump.rom"
                self.assertTrue(path.is_symlink() if what == "a symbolic link" else
                                path.is_fifo() if what == "a FIFO" else path.is_dir())
                if path.is_dir() and not path.is_symlink():
                    path.rmdir()
                else:
                    path.unlink()
                kept.unlink()
        self.assertEqual(self.space.snapshot(), {"target.rom": EARLIER})

    def test_a_file_named_like_an_option_is_reached_by_its_path(self):
        work = self.space.work
        with self.device() as sim:
            status, out, _ = BUILD.run_with_arguments(work, [("E", sim.mount_point, "removable")],
                                                      ["-o", "./--verify"])
        self.assertEqual((status, out.decode("latin-1")), (0, expected_output(label=self.label(), file="./--verify")))
        self.assertEqual(self.space.snapshot(), {"--verify": self.cartridge})

    def test_long_paths_and_long_names(self):
        """A path of 330 characters, and a name of 250 (the longest that file systems take
        is 255, so the temporary name beside it cannot add its 13)."""
        if BUILD.name != "native":
            self.skipTest("msxdump.exe is not long-path aware: Windows keeps its paths to MAX_PATH")
        work = self.space.work
        deep = work
        while len(str(deep)) < 200:
            deep = deep / ("d" * 60)
        deep.mkdir(parents=True)
        long_path = str(deep / ("p" * (330 - len(str(deep)) - 5) + ".rom"))
        self.assertEqual(len(long_path), 330)
        long_name = "n" * 246 + ".rom"
        with self.device() as sim:
            drives = [("E", sim.mount_point, "removable")]
            status, out, err = BUILD.run_with_arguments(work, drives, ["-o", long_path])
            self.assertEqual((status, out.decode("latin-1"), err),
                             (0, expected_output(label=self.label(), file=long_path), b""))
            status, out, err = BUILD.run_with_arguments(work, drives, ["--verify", "-o", long_name])
            self.assertEqual((status, err), (0, b""))
            self.assertIn(f'Save file "{long_name}" success.\n', out.decode("latin-1"))
        self.assertEqual(Path(long_path).read_bytes(), self.cartridge)
        self.assertEqual((work / long_name).read_bytes(), self.cartridge)
        self.assertEqual(temporaries(work) + temporaries(deep), [])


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
    BUILD = harness.build_of(args.build, args.msxdump)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
