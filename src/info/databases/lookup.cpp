// Looking hashes up in every database; the report of each is the one an image's match gets.
#include "info/databases/lookup.h"

#include "info/analysis/crc32_hex.h"

namespace msxdump::info {

bool look_up(const SoftwareDatabase& database, const std::string& value, std::vector<const RomEntry*>& found) {
  Sha1Digest digest{};
  std::uint32_t crc = 0;
  std::string_view digits = value;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (sha1_from_hex(digits, digest)) {
    found = find_roms(database, digest);
  } else if (crc32_from_hex(digits, crc)) {
    found = find_roms_by_crc32(database, crc);
  } else {
    return false;
  }
  return true;
}

}  // namespace msxdump::info
