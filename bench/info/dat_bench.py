#!/usr/bin/env python3
"""Reads a DAT file of a million entries with msxdump-info and, as a peer, with a few
lines of Python that keep each entry's name and CRC-32 in a dict, side by side in one
run, and prints each one's peak memory and time, and their ratios.

Usage: dat_bench.py MSXDUMP_INFO [--entries N]

The DAT is clrmamepro text just under msxdump-info's 64 MiB limit for a database file,
one ROM a game, as a ROM set of a million files would list them. msxdump-info runs
`--dat FILE --lookup CRC`, which reads and indexes the whole file and finds one entry;
the peer splits the text into its games and fills a dict, the least any reader holds.
Peak memory is each child's maximum resident set.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

PEER = r'''
import re, sys
entries = {}
text = open(sys.argv[1], encoding="utf-8").read()
for name, crc in re.findall(r'game \( name "([^"]*)" rom \( name \S+ size \d+ crc ([0-9a-f]{8}) \) \)', text):
    entries[int(crc, 16)] = name
print(entries[int(sys.argv[2], 16)])
'''


def measured(command):
    """(seconds, peak KiB, stdout) of one child run on its own."""
    probe = ("import resource, subprocess, sys, time; start = time.monotonic(); "
             "done = subprocess.run(sys.argv[1:], capture_output=True); "
             "print(time.monotonic() - start, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, done.returncode); "
             "sys.stdout.write(done.stdout.decode('utf-8', 'replace'))")
    out = subprocess.run([sys.executable, "-c", probe] + command, capture_output=True, text=True, check=True).stdout
    first, _, rest = out.partition("\n")
    seconds, peak, status = first.split()
    if status != "0":
        sys.exit("%s failed with status %s" % (command[0], status))
    return float(seconds), int(peak), rest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("info")
    parser.add_argument("--entries", type=int, default=1000000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="msxdump-dat-bench-") as folder:
        path = os.path.join(folder, "million.dat")
        with open(path, "w") as f:
            f.write('clrmamepro ( name "Million" )\n')
            f.writelines('game ( name "G%07d" rom ( name r size 8192 crc %08x ) )\n' % (i, (i * 2654435761) & 0xFFFFFFFF)
                         for i in range(args.entries))
        size = os.path.getsize(path)
        last = "%08x" % (((args.entries - 1) * 2654435761) & 0xFFFFFFFF)
        info_time, info_peak, info_out = measured([args.info, "--dat", path, "--lookup", last])
        peer_time, peer_peak, peer_out = measured([sys.executable, "-c", PEER, path, last])
        if "G%07d" % (args.entries - 1) not in info_out or "G%07d" % (args.entries - 1) not in peer_out:
            sys.exit("the last entry was not found")
    print("DAT file: %d entries, %.1f MiB" % (args.entries, size / 1048576))
    print("msxdump-info: %.2f s, peak %.0f MiB (%.0f bytes an entry beside the file)"
          % (info_time, info_peak / 1024, (info_peak * 1024 - size) / args.entries))
    print("Python dict:  %.2f s, peak %.0f MiB" % (peer_time, peer_peak / 1024))
    print("ratio msxdump-info / Python: time %.2f, memory %.2f" % (info_time / peer_time, info_peak / peer_peak))


if __name__ == "__main__":
    main()
