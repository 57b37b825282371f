// --lookup: the entries every database holds of a SHA-1 or CRC-32 value, without an image.
#pragma once

#include <string>
#include <vector>

#include "info/databases/database.h"

namespace msxdump::info {

// The value is forty hex digits (SHA-1) or eight (CRC-32, perhaps written as C writes
// it, 0x416dc78e). False for any other: it is bad usage.
bool look_up(const SoftwareDatabase& database, const std::string& value, std::vector<const RomEntry*>& found);

}  // namespace msxdump::info
