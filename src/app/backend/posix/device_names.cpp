// CON, NUL and the like are ordinary file names here.
#include "app/output_names.h"

bool device_names_reserved() { return false; }
