// Reading the cartridge into the image, bank by bank, with the progress count.
#pragma once

// Selects and reads every bank into g_dump_image, printing the count after each; returns
// how many banks failed. A bank fails when its selecting command could not be written
// or it was not read whole, and every bank after a failed one fails too (see
// docs/reliability.md); when the begin command could not be written (began false), no
// bank can be trusted.
int read_all_banks(bool began);
