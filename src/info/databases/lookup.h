// --lookup: what every database says of SHA-1 or CRC-32 values, without an image.
#pragma once

#include <string>
#include <vector>

#include "info/databases/load.h"
#include "info/run.h"

namespace msxdump::info {

// Each value is forty hex digits (SHA-1) or eight (CRC-32); any other is bad usage.
RunResult run_lookup(const std::vector<std::string>& values, const LoadedDatabases& loaded, bool json);

}  // namespace msxdump::info
