// msxdump --list: the drives looked at, one line each, and why each was or was not
// taken as the dump device. It only looks: no command is sent, nothing is claimed.
#pragma once

// Lists the drives from D to Z, or only drive `only` when it is not 0, on standard
// output. Returns 0 when one of them is the device, 1 when none is, 2 when the listing
// could not be written.
int list_drives(char only);
