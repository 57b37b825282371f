// Windows opens CON, NUL, COM1 and the like as devices in every folder, whatever the
// extension: an image saved there would be lost.
#include "app/output_names.h"

bool device_names_reserved() { return true; }
