// Looking hashes up in every database; the report of each is the one an image's match gets.
#include "info/databases/lookup.h"

#include "info/analysis/crc32_hex.h"
#include "info/json.h"
#include "info/output/report_entries.h"

namespace msxdump::info {

namespace {

bool find(const SoftwareDatabase& database, const std::string& value, std::vector<const RomEntry*>& found) {
  Sha1Digest digest{};
  std::uint32_t crc = 0;
  // A CRC-32 is often written as C writes it (0x416dc78e).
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

}  // namespace

RunResult run_lookup(const std::vector<std::string>& values, const LoadedDatabases& loaded, bool json) {
  RunResult result;
  result.errors = loaded.warnings;
  const SoftwareDatabase& database = loaded.database;
  std::string text = databases_text(database, loaded.notes);
  std::string document = "{" + databases_json(database, loaded.notes) + ",\"lookups\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::vector<const RomEntry*> found;
    if (!find(database, values[i], found)) {
      return {kExitFailure, {}, result.errors + "msxdump-info: " + values[i] +
                                    " is neither a SHA-1 (40 hex digits) nor a CRC-32 (8 hex digits).\n"};
    }
    text += "\n" + values[i] + "\n";
    document += std::string(i ? "," : "") + "{\"value\":" + json_string(values[i]) + ",\"entries\":[";
    for (std::size_t j = 0; j < found.size(); ++j) {
      document += std::string(j ? "," : "") + "{" + entry_json_fields(database, *found[j]).substr(1) + "}";
    }
    document += "],\"verdict\":";
    if (found.empty()) {
      text += "  Verdict   not in any database\n";
      document += "{\"grade\":null}}";
      continue;
    }
    const DumpVerdict verdict = judge(found);
    text += entries_text(database, found, "  ") + "  Verdict   " + verdict_text(database, verdict) + "\n";
    document += verdict_json(database, verdict) + "}";
  }
  result.output = json ? document + "]}\n" : text;
  return result;
}

}  // namespace msxdump::info
