// Names on Windows: CON, NUL, COM1 and the like open devices in every folder whatever the
// extension, and "x.rom:s" is a stream of x.rom: an image saved at any of them would be
// lost.
#include "host/output_rule.h"

bool device_names_reserved() { return true; }
