// Names on Linux and macOS: CON or "a:b" are ordinary file names.
#include "host/output_rule.h"

bool device_names_reserved() { return false; }
