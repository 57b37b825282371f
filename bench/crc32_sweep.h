// CRC-32 at every length from 16 bytes to 2 MiB and every start offset 0 to 7: our paths,
// ISA-L, libgcrypt and zlib timed in turn in one run, to choose the thresholds between
// paths and to hold the chosen one against ISA-L.
#pragma once

// Prints the table to stdout; rounds is how many times each case is timed (the best is
// kept). Returns 0, or 1 when a contender's checksum differs from the reference.
int run_crc32_sweep(int rounds);
