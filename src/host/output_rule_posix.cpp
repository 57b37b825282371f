// Names on Linux and macOS: they tell case apart (a folder on a file system that does
// not is still found to be the same file by identity), and CON or "a:b" are ordinary
// file names.
#include "host/output_rule.h"

bool file_names_ignore_case() { return false; }

bool device_names_reserved() { return false; }
