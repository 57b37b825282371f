#!/usr/bin/env python3
"""Proves the dump chain against openMSX, an independent consumer of its files.

Usage: openmsx_boot.py --msxdump EXE --sim EXE --info EXE --romtype-names EXE

Three small test cartridges are built here from a few bytes of Z80 code: a plain 32 KiB
ROM at 0x4000, a plain 16 KiB ROM that the test database gives no type, and a 128 KiB
ASCII16 megarom. Each one's code leaves a marker in RAM only when it read every part of
its ROM through the right mapping. Each cartridge goes through the whole chain: the
simulated device, msxdump (with --report), msxdump-info --extract with a small test database
(and --report, which must find the image from the run's report), and then
openMSX (C-BIOS, no video or sound), booted with the -romtype that msxdump-info printed.
openMSX's Tcl scripting reports the marker and the mapper it used. A control boots the
megarom with a wrong mapper and must show no marker.

Where openMSX and Debian's softwaredb.xml are installed, every mapper name msxdump-info
gives for an entry of that database is also put to openMSX, all in one run.

Exits 77 (skipped) with the reason where openMSX or C-BIOS is missing.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import harness  # noqa: E402

SKIP = 77
KIB = 1024
MACHINE = "C-BIOS_MSX1"
CBIOS_ROM = Path("/usr/share/openmsx/systemroms/cbios_main_msx1.rom")
REAL_DATABASE = Path("/usr/share/openmsx/softwaredb.xml")
MARKER_ADDRESS = 0xC000  # page 3, RAM while the cartridge runs
OPENMSX_TIMEOUT = 60

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


# A few Z80 instructions, each with its encoding; jumps take a label and are resolved in
# a second pass. Only what the cartridges below need.
def assemble(origin, program):
    addresses, at = {}, origin
    for item in program:
        if isinstance(item, str):
            addresses[item] = at
        else:
            at += len(item[1]) if item[0] == "bytes" else 2
    code, at = bytearray(), origin
    for item in program:
        if isinstance(item, str):
            continue
        if item[0] == "bytes":
            code += item[1]
            at += len(item[1])
            continue
        opcode, label = {"jr": 0x18, "jr nz": 0x20, "djnz": 0x10}[item[0]], item[1]
        displacement = addresses[label] - (at + 2)
        assert -128 <= displacement <= 127, label
        code += bytes([opcode, displacement & 0xFF])
        at += 2
    return bytes(code)


def b(*values):
    return ("bytes", bytes(values))


def word(value):
    return value & 0xFF, value >> 8


def write_marker(marker_at):
    """ld hl,marker_at / ld de,MARKER_ADDRESS / ld bc,8 / ldir"""
    return [b(0x21, *word(marker_at)), b(0x11, *word(MARKER_ADDRESS)), b(0x01, 8, 0), b(0xED, 0xB0)]


def header(init):
    return b"AB" + bytes(word(init)) + bytes(12)


# C-BIOS starts a cartridge with only page 1 (0x4000) in the cartridge's slot. This
# puts page 2 (0x8000) in the same slot, through the primary slot register (the
# cartridge slot is not expanded on this machine).
PAGE2_TO_OWN_SLOT = [b(0xDB, 0xA8), b(0x47), b(0xE6, 0x0C),      # in a,(0A8h); ld b,a; and 0Ch
                     b(0x87), b(0x87), b(0x4F), b(0x78),         # add a,a; add a,a; ld c,a; ld a,b
                     b(0xE6, 0xCF), b(0xB1), b(0xD3, 0xA8)]      # and 0CFh; or c; out (0A8h),a


def plain_rom(size, marker, page2_too):
    """A plain ROM run from 0x4000. It compares the 16 bytes at its very end with a copy
    near its start; a 32 KiB one first puts page 2 in its own slot, where its second
    half is."""
    rng = random.Random(size)
    rom = bytearray(rng.randbytes(size))
    signature_copy, marker_at = 0x4080, 0x4090
    end = 0x4000 + size - 16
    program = [b(0xF3)]                                        # di
    if page2_too:
        program += PAGE2_TO_OWN_SLOT
    program += [b(0x21, *word(end)), b(0x11, *word(signature_copy)), b(0x06, 16),  # ld hl; ld de; ld b,16
                "loop", b(0x1A), b(0xBE), ("jr nz", "fail"),     # ld a,(de); cp (hl)
                b(0x23), b(0x13), ("djnz", "loop"),              # inc hl; inc de
                *write_marker(marker_at),
                "fail", ("jr", "fail")]
    code = assemble(0x4010, program)
    rom[0:16] = header(0x4010)
    rom[0x10:0x10 + len(code)] = code
    rom[0x80:0x90] = rom[size - 16:size]
    rom[0x90:0x98] = marker
    return bytes(rom)


def ascii16_rom(marker, banks=8):
    """An ASCII16 megarom. Its code, in bank 0 at 0x4000, selects each bank in turn into
    0x8000 through the register at 0x7000 and checks the two bytes that end the bank:
    bank k ends with k ^ 0x3C, k ^ 0xA5."""
    rng = random.Random(16)
    rom = bytearray(rng.randbytes(banks * 16 * KIB))
    for k in range(banks):
        rom[(k + 1) * 16 * KIB - 2] = k ^ 0x3C
        rom[(k + 1) * 16 * KIB - 1] = k ^ 0xA5
    marker_at = 0x4090
    program = [b(0xF3), *PAGE2_TO_OWN_SLOT, b(0x0E, 0),           # di; page 2; ld c,0
               "next", b(0x79), b(0x32, 0x00, 0x70),              # ld a,c; ld (7000h),a
               b(0x3A, 0xFE, 0xBF), b(0xEE, 0x3C), b(0xB9), ("jr nz", "fail"),  # ld a,(0BFFEh); xor 3Ch; cp c
               b(0x3A, 0xFF, 0xBF), b(0xEE, 0xA5), b(0xB9), ("jr nz", "fail"),  # ld a,(0BFFFh); xor 0A5h; cp c
               b(0x0C), b(0x79), b(0xFE, banks), ("jr nz", "next"),  # inc c; ld a,c; cp banks
               *write_marker(marker_at),
               "fail", ("jr", "fail")]
    code = assemble(0x4010, program)
    rom[0:16] = header(0x4010)
    rom[0x10:0x10 + len(code)] = code
    rom[0x90:0x98] = marker
    return bytes(rom)


def as_dumped(rom, at):
    """The 2 MiB that the device shows for a cartridge: a plain ROM sits at its address in
    each 64 KiB bank with 0xFF around it; a megarom repeats through the image."""
    if len(rom) > harness.BANK_SIZE:
        return rom * (harness.IMAGE_SIZE // len(rom))
    bank = bytearray(b"\xff" * harness.BANK_SIZE)
    bank[at:at + len(rom)] = rom
    return bytes(bank) * harness.BANK_COUNT


def test_database(cartridges):
    entries = ""
    for cart in cartridges:
        entries += ("<software><title>%s</title><system>MSX</system><company>msxdump tests</company>"
                    "<year>2026</year><dump>%s<hash>%s</hash>%s</dump></software>\n"
                    % (cart["title"], cart["open"], hashlib.sha1(cart["rom"]).hexdigest(), cart["close"]))
    return "<?xml version=\"1.0\"?>\n<softwaredb>\n" + entries + "</softwaredb>\n"


class OpenMsx:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.home = self.folder / "home"
        self.home.mkdir(exist_ok=True)
        self.env = dict(os.environ, HOME=str(self.home), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

    def run(self, script, arguments, name):
        script_file = self.folder / (name + ".tcl")
        result_file = self.folder / (name + ".result")
        script_file.write_text(script.replace("@RESULT@", str(result_file)))
        command = ["openmsx", "-machine", MACHINE, "-command", "set renderer none",
                   "-command", "set throttle off", *arguments, "-script", str(script_file)]
        done = subprocess.run(command, env=self.env, cwd=self.folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=OPENMSX_TIMEOUT)
        if not result_file.exists():
            print(done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace"))
            return None
        return result_file.read_text()


# Polls the marker every half emulated second for up to 20 emulated seconds (with the
# emulator unthrottled this takes a few seconds), then reports the marker and the mapper
# of the cartridge in slot 1 and quits.
BOOT_SCRIPT = """
proc marker {} {
  set text ""
  for {set i 0} {$i < 8} {incr i} {
    append text [format %c [debug read memory [expr {@ADDRESS@ + $i}]]]
  }
  return $text
}
proc finish {} {
  set device [machine_info slot 1 0 1]
  set f [open {@RESULT@} w]
  puts $f [marker]
  puts $f [dict get [machine_info device $device] mappertype]
  close $f
  exit
}
proc poll {n} {
  if {[marker] eq {@MARKER@} || $n >= 40} { finish } else { after time 0.5 [list poll [expr {$n + 1}]] }
}
after time 0.5 {poll 0}
""".replace("@ADDRESS@", str(MARKER_ADDRESS))


def boot(openmsx, rom_file, romtype, marker, name):
    script = BOOT_SCRIPT.replace("@MARKER@", marker.decode())
    result = openmsx.run(script, ["-cart", str(rom_file), "-romtype", romtype], name)
    if result is None:
        return None, None
    lines = result.split("\n")
    return lines[0], lines[1] if len(lines) > 1 else None


def check_names_with_openmsx(openmsx, romtype_names):
    """Every mapper name msxdump-info gives for Debian's database, put to openMSX at once:
    each must be in openMSX's own list as spelled, and known to -romtype's table."""
    if not REAL_DATABASE.exists():
        print("skip the names of the real database: %s is not installed" % REAL_DATABASE)
        return
    names = subprocess.run([romtype_names, str(REAL_DATABASE)], capture_output=True, text=True,
                           check=True).stdout.split()
    script = "set f [open {@RESULT@} w]\nset known [openmsx_info romtype]\n"
    for name in names:
        script += ("if {[lsearch -exact $known {%s}] < 0 || [catch {openmsx_info romtype {%s}}]} "
                   "{ puts $f {%s} }\n" % (name, name, name))
    script += "puts $f checked\nclose $f\nexit\n"
    result = openmsx.run(script, [], "names")
    refused = (result or "").split()
    check(result is not None and refused == ["checked"] and len(names) > 30,
          "openMSX takes all %d mapper names msxdump-info gives for %s (refused: %s)"
          % (len(names), REAL_DATABASE, " ".join(refused[:-1]) if result else "no answer"))


def openmsx_missing():
    """Why openMSX cannot boot a cartridge here (a line for the skip), or None."""
    if shutil.which("openmsx") is None:
        return "openMSX is not installed (Debian: apt install openmsx openmsx-data cbios)"
    if not CBIOS_ROM.exists():
        return "C-BIOS is not installed for openMSX (Debian: apt install cbios)"
    return None


def main():
    parser = argparse.ArgumentParser()
    for option in ("--msxdump", "--sim", "--info", "--romtype-names"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    missing = openmsx_missing()
    if missing:
        print(f"skipped: {missing}")
        return SKIP

    cartridges = [
        {"title": "Plain Test", "rom": plain_rom(32 * KIB, b"PLAIN32!", True), "at": 0x4000,
         "open": "<rom><type>Normal</type><start>0x4000</start>", "close": "</rom>",
         "romtype": "Normal4000", "mapper_line": "Normal4000 (plain ROM; database: Normal, starts at 0x4000)"},
        {"title": "Untyped Test", "rom": plain_rom(16 * KIB, b"PLAIN16!", False), "at": 0x4000,
         "open": "<rom>", "close": "</rom>",
         "romtype": "Mirrored", "mapper_line": "Mirrored (plain ROM; database: no type)"},
        {"title": "Mega Test", "rom": ascii16_rom(b"MEGA128!"), "at": 0,
         "open": "<megarom><type>ASCII16</type>", "close": "</megarom>",
         "romtype": "ASCII16", "mapper_line": "ASCII16 (megarom)"},
    ]
    build = harness.NativeBuild(args.msxdump)
    with tempfile.TemporaryDirectory(prefix="msxdump-openmsx-") as temp:
        temp = Path(temp)
        database = temp / "testdb.xml"
        database.write_text(test_database(cartridges))
        openmsx = OpenMsx(temp)
        check_names_with_openmsx(openmsx, args.romtype_names)

        for cart in cartridges:
            name = cart["title"].split()[0].lower()
            space = harness.Workspace()
            try:
                device_image = space.root / "cartridge.rom"
                device_image.write_bytes(as_dumped(cart["rom"], cart["at"]))
                with harness.Simulator(args.sim, space.root / "media" / "MSXDEV", device_image) as sim:
                    status, out, _ = build.run_with_arguments(space.work, [("E", sim.mount_point, "removable")],
                                                              ["--report", "report.json"], b"\n")
                dump = space.work / "msx_dump.rom"
                check(status == 0 and dump.exists() and dump.read_bytes() == as_dumped(cart["rom"], cart["at"]),
                      "%s: msxdump reads the cartridge exactly (status %d)" % (name, status))

                extracted = space.work / (name + ".rom")
                info = subprocess.run([args.info, "--db", str(database), "--extract", str(extracted), str(dump)],
                                      capture_output=True, text=True, timeout=120)
                report = subprocess.run([args.info, "--db", str(database), "--json", str(dump)],
                                        capture_output=True, text=True, timeout=120)
                matches = json.loads(report.stdout)["matches"] if report.returncode == 0 else []
                # The run's own report names the image; read from another folder, it is found beside it.
                from_report = subprocess.run([args.info, "--db", str(database), "--json", "--report",
                                              str(space.work / "report.json")], cwd=temp,
                                             capture_output=True, text=True, timeout=120)
                document = json.loads(from_report.stdout) if from_report.returncode == 0 else {}
                check(document.get("run_report", {}).get("exit", {}).get("status") == 0 and
                      document["matches"] == json.loads(report.stdout)["matches"],
                      "%s: msxdump-info --report identifies the image msxdump's report names (%d: %s)"
                      % (name, from_report.returncode, from_report.stderr.strip()))
                romtype = matches[0]["romtype"] if matches else ""
                check(info.returncode == 0 and "Mapper    " + cart["mapper_line"] + "\n" in info.stdout,
                      "%s: msxdump-info prints the mapper as %s" % (name, cart["mapper_line"]))
                check(romtype == cart["romtype"] and extracted.exists() and extracted.read_bytes() == cart["rom"],
                      "%s: --extract writes the ROM at its true size, --json names %s" % (name, romtype))
                if not extracted.exists() or not romtype:
                    continue

                marker = cart["rom"][0x90:0x98]
                seen, mapper = boot(openmsx, extracted, romtype, marker, name)
                check(seen == marker.decode() and mapper == romtype,
                      "%s: openMSX boots it with -romtype %s and the marker is in RAM (marker %r, mapper %s)"
                      % (name, romtype, seen, mapper))
                if cart["romtype"] == "ASCII16":
                    seen, mapper = boot(openmsx, extracted, "ASCII8", marker, name + "-control")
                    check(mapper == "ASCII8" and seen is not None and seen != marker.decode(),
                          "%s: with the wrong mapper (ASCII8) no marker appears (marker %r, mapper %s)"
                          % (name, seen, mapper))
            finally:
                space.cleanup()

    print("openmsx_boot: %d failing" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
