// The library's one header stands alone: it compiles as the first and only include.
#include "msxdump.h"
