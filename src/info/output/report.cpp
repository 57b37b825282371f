// Formatting of the msxdump-info report: aligned text for a person, compact JSON for
// scripts. Both say the same things.
#include "info/output/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "info/json.h"
#include "info/output/report_entries.h"
#include "info/judgement/verdict.h"

namespace msxdump::info {

namespace {

std::string format(const char* pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// "1 byte", "2 bytes".
std::string count_text(std::uint32_t count, const char* noun) {
  return format("%u %s%s", count, noun, count == 1 ? "" : "s");
}

std::string offset_text(std::uint32_t offset) { return format("0x%06X", offset); }

std::string crc_text(std::uint32_t crc) { return format("%08X", crc); }

const char* bank_state_name(BankState state) {
  switch (state) {
    case BankState::blank_ff: return "blank-ff";
    case BankState::blank_00: return "blank-00";
    case BankState::copy: return "copy";
    case BankState::distinct: return "distinct";
  }
  return "distinct";
}

std::string bank_state_text(const BankReport& bank) {
  switch (bank.state) {
    case BankState::blank_ff: return "blank (all 0xFF)";
    case BankState::blank_00: return "blank (all 0x00)";
    case BankState::copy: return format("copy of bank %u", bank.copy_of);
    case BankState::distinct: return "distinct";
  }
  return "distinct";
}

std::string offsets_text(const std::vector<std::uint32_t>& offsets, std::size_t from, std::size_t limit) {
  std::string text;
  for (std::size_t i = from; i < offsets.size() && i < from + limit; ++i) {
    if (!text.empty()) text += ' ';
    text += offset_text(offsets[i]);
  }
  if (offsets.size() > from + limit) text += format(" and %u more", static_cast<unsigned>(offsets.size() - from - limit));
  return text;
}

std::string summary_text(const char* label, const ImageSummary& image) {
  const std::string size = size_text(image.size);
  const std::string bytes = count_text(image.size, "byte");
  return format("%-10s", label) + image.path + "\n" + format("%-10s", "Size") + bytes +
         (size == bytes ? "" : " (" + size + ")") + "\n" +
         format("%-10s%s\n", "CRC-32", crc_text(image.crc32).c_str()) +
         format("%-10s%s\n", "SHA-1", sha1_to_hex(image.sha1).c_str());
}

std::string extract_text(const ExtractStatus& extract) {
  if (!extract.requested) return {};
  if (!extract.written) return "\nNot extracted: " + extract.message + "\n";
  const Match& match = *extract.match;
  return "\nExtracted " + match.rom->title + " (" + offset_text(match.offsets.front()) + ", " +
         size_text(match.size) + ") to " + extract.path + "\n";
}

// "32 KiB at 0x4000": a span within a bank.
std::string span_text(const DataSpan& span) {
  return size_text(span.length) + format(" at 0x%04X", span.offset);
}

// Where the data is. A span that does not start at the bank's start (a plain ROM at
// 0x4000 with blanks around it) is said as such; the distinct size, which counts from
// offset 0, would overstate it.
std::string data_summary_text(const ImageReport& report) {
  if (report.distinct_size == 0) return "Distinct data: none, the image holds only blank bytes.";
  const std::optional<DataSpan> span = common_data_span(report.banks);
  if (!span || span->offset == 0 || span->length == 0) {
    return "Distinct data fits in " + size_text(report.distinct_size) + ".";
  }
  std::uint32_t holding = 0, distinct = 0, first = 0;
  for (const auto& bank : report.banks) {
    if (bank.state != BankState::copy && bank.state != BankState::distinct) continue;
    if (holding++ == 0) first = bank.index;
    if (bank.state == BankState::distinct) ++distinct;
  }
  const std::string where = holding == 1   ? format("in bank %u", first)
                            : distinct == 1 ? "in each copy"
                                            : "in each bank that holds data";
  return "Data spans " + span_text(*span) + " " + where + ".";
}

std::string span_json(const DataSpan& span) {
  return "{\"offset\":" + std::to_string(span.offset) + ",\"length\":" + std::to_string(span.length) + "}";
}

// JSON pieces.
std::string number(std::uint32_t value) { return std::to_string(value); }

std::string offsets_json(const std::vector<std::uint32_t>& offsets) {
  std::string json = "[";
  for (std::size_t i = 0; i < offsets.size(); ++i) json += (i ? "," : "") + number(offsets[i]);
  return json + "]";
}

std::string summary_json(const ImageSummary& image) {
  return "{\"path\":" + json_string(image.path) + ",\"size\":" + number(image.size) +
         ",\"crc32\":" + json_string(crc_text(image.crc32)) + ",\"sha1\":" +
         json_string(sha1_to_hex(image.sha1)) + "}";
}

// The matches of one dump: consecutive matches of one hash, size and place, as
// identify lists the entries of every database for one window.
std::vector<std::vector<const Match*>> dumps_found(const std::vector<Match>& matches) {
  std::vector<std::vector<const Match*>> groups;
  for (const auto& match : matches) {
    const bool same = !groups.empty() && groups.back().front()->hash == match.hash &&
                      groups.back().front()->size == match.size &&
                      groups.back().front()->offsets == match.offsets;
    if (same) {
      groups.back().push_back(&match);
    } else {
      groups.push_back({&match});
    }
  }
  return groups;
}

std::vector<const RomEntry*> entries_of(const std::vector<const Match*>& group) {
  std::vector<const RomEntry*> entries;
  for (const Match* match : group) entries.push_back(match->rom);
  return entries;
}

std::string dump_text(const SoftwareDatabase& database, const std::vector<const Match*>& group) {
  const Match& match = *group.front();
  const RomEntry& first = *match.rom;
  std::string text = "  " + (first.title.empty() ? std::string("(untitled)") : first.title) + "\n";
  text += format("    %-10s", "Found at") + offset_text(match.offsets.front()) + ", " + size_text(match.size) + "\n";
  if (match.offsets.size() > 1) {
    text += format("    %-10s", "Also at") + offsets_text(match.offsets, 1, kFirstOffsetsShown) + "\n";
  }
  for (const ChipFound& chip : match.chips) {
    std::string again;
    for (const std::uint32_t reload : chip.reloads) again += (again.empty() ? ", again at +" : " +") + format("0x%06X", reload);
    text += format("    %-10s", "Chip") + (chip.rom->chip.empty() ? std::string("(unnamed)") : chip.rom->chip) + " at +" +
            format("0x%06X", chip.offset) + ", " + size_text(chip.size) + again + "\n";
  }
  return text + entries_text(database, entries_of(group), "    ");
}

std::string chips_json(const Match& match) {
  if (match.chips.empty()) return {};
  std::string json = ",\"chips\":[";
  for (std::size_t i = 0; i < match.chips.size(); ++i) {
    const ChipFound& chip = match.chips[i];
    json += std::string(i ? "," : "") + "{\"name\":" + json_string(chip.rom->chip) + ",\"offset\":" +
            std::to_string(chip.offset) + ",\"size\":" + std::to_string(chip.size) + ",\"sha1\":" +
            json_string(sha1_to_hex(chip.rom->hash)) + ",\"grade\":\"" + grade_name(grade_entry(*chip.rom).grade) +
            "\",\"reloads\":[";
    for (std::size_t j = 0; j < chip.reloads.size(); ++j) json += (j ? "," : "") + std::to_string(chip.reloads[j]);
    json += "]}";
  }
  return json + "]";
}

std::string guess_text(const ImageReport& report) {
  if (!report.guess) return {};
  const MapperGuess& guess = *report.guess;
  std::string text = format("%-10s", "Mapper");
  if (guess.plain) {
    return text + "a guess: " + guess.openmsx + ", a plain ROM (its data fits in " + size_text(guess.size) +
           ", which needs no mapper)\n";
  }
  std::string writes;
  for (const auto& [address, count] : guess.writes) {
    writes += format("%s0x%04X %u", writes.empty() ? "" : ", ", address, count);
  }
  return text + "a guess: " + guess.openmsx + " by openMSX's counts, " + guess.mame + " by MAME's\n" +
         format("%-10s", "") + "(writes LD (nnnn),A to bank registers: " + (writes.empty() ? "none" : writes) + ")\n";
}

std::string guess_json(const ImageReport& report) {
  if (!report.guess) return "null";
  const MapperGuess& guess = *report.guess;
  std::string writes;
  for (const auto& [address, count] : guess.writes) {
    writes += format("%s\"0x%04X\":%u", writes.empty() ? "" : ",", address, count);
  }
  return "{\"plain\":" + std::string(guess.plain ? "true" : "false") + ",\"openmsx\":" + json_string(guess.openmsx) +
         ",\"mame\":" + json_string(guess.mame) + ",\"writes\":{" + writes + "}}";
}

// The best grade of any dump found, and where; the dumps are judged one by one.
std::string summary_verdict_text(const ImageReport& report) {
  if (report.matches.empty()) return format("%-10s", "Verdict") + "not in any database\n";
  std::vector<const RomEntry*> all;
  for (const auto& match : report.matches) all.push_back(match.rom);
  const DumpVerdict verdict = judge(all);
  const RomEntry& best = *verdict.best_entries.front();
  return format("%-10s", "Verdict") + verdict_text(*report.database, verdict) + ": " + best.title + "\n";
}

}  // namespace

std::string size_text(std::uint32_t size) {
  if (size != 0 && size % (1024 * 1024) == 0) return format("%u MiB", size / (1024 * 1024));
  if (size != 0 && size % 1024 == 0) return format("%u KiB", size / 1024);
  return count_text(size, "byte");
}

std::string format_report_text(const ImageReport& report) {
  std::string text;
  if (report.database != nullptr && report.list_databases) {
    text += databases_text(*report.database, report.database_notes) + "\n";
  }
  if (!report.run_report_line.empty()) text += format("%-10s", "Report") + report.run_report_line + "\n";
  text += summary_text("Image", report.image);
  for (const auto& warning : report.warnings) text += format("%-10s", "Warning") + warning + "\n";

  text += "\nBanks of 64 KiB:\n";
  if (report.banks.empty()) text += "  (none: the image is empty)\n";
  for (const auto& bank : report.banks) {
    text += format("  bank %2u  %s  ", bank.index, offset_text(bank.offset).c_str()) + bank_state_text(bank);
    if (bank.length != kBankSize) text += format(" (only %u bytes)", bank.length);
    const bool partial = bank.data.length != 0 && bank.data.length != bank.length;
    if (partial && bank.state != BankState::copy) text += ", data " + span_text(bank.data);
    text += "\n";
  }
  text += data_summary_text(report) + "\n";
  std::vector<StuckLines> stuck;
  for (const auto& bank : report.banks) stuck.push_back(bank.stuck);
  for (const auto& line : describe_stuck_lines(stuck)) text += line + "\n";

  text += "\n";
  if (report.database == nullptr || report.database->sources.empty()) {
    return text + guess_text(report) + extract_text(report.extract);
  }
  text += format("Searched %u windows of 8 KiB to 2 MiB.\n", report.windows_searched);
  const auto groups = dumps_found(report.matches);
  if (groups.empty()) {
    text += "No known ROM found in the image.\n" + guess_text(report);
  } else {
    text += format("Known ROMs found: %u\n", static_cast<unsigned>(groups.size()));
    for (const auto& group : groups) text += dump_text(*report.database, group);
  }
  return text + summary_verdict_text(report) + extract_text(report.extract);
}

std::string format_report_json(const ImageReport& report) {
  std::string json = "{\"image\":" + summary_json(report.image) + ",\"warnings\":[";
  for (std::size_t i = 0; i < report.warnings.size(); ++i) json += (i ? "," : "") + json_string(report.warnings[i]);
  json += "],\"banks\":[";
  for (std::size_t i = 0; i < report.banks.size(); ++i) {
    const auto& bank = report.banks[i];
    json += std::string(i ? "," : "") + "{\"index\":" + number(bank.index) + ",\"offset\":" +
            number(bank.offset) + ",\"length\":" + number(bank.length) + ",\"state\":" +
            json_string(bank_state_name(bank.state));
    if (bank.state == BankState::copy) json += ",\"copy_of\":" + number(bank.copy_of);
    json += ",\"data\":" + span_json(bank.data);
    json += ",\"stuck_lines\":" + stuck_lines_json(bank.stuck);
    json += "}";
  }
  json += "],\"distinct_size\":" + number(report.distinct_size);
  const std::optional<DataSpan> span = common_data_span(report.banks);
  json += ",\"data_span\":" + (span ? span_json(*span) : std::string("null"));

  static const SoftwareDatabase kNone;
  const SoftwareDatabase& database = report.database != nullptr ? *report.database : kNone;
  json += "," + databases_json(database, report.database_notes);
  json += ",\"windows_searched\":" + number(report.windows_searched) + ",\"matches\":[";
  std::string dumps;
  for (const auto& group : dumps_found(report.matches)) {
    const DumpVerdict verdict = judge(entries_of(group));
    for (const Match* match : group) {
      json += std::string(json.back() == '[' ? "" : ",") + "{\"size\":" + number(match->size) +
              ",\"offsets\":" + offsets_json(match->offsets) + entry_json_fields(database, *match->rom) +
              chips_json(*match) + "}";
    }
    dumps += std::string(dumps.empty() ? "" : ",") + "{\"sha1\":" + json_string(sha1_to_hex(group.front()->hash)) +
             ",\"size\":" + number(group.front()->size) + ",\"verdict\":" + verdict_json(database, verdict) + "}";
  }
  json += "],\"dumps\":[" + dumps + "]";
  if (!report.matches.empty()) {
    std::vector<const RomEntry*> all;
    for (const auto& match : report.matches) all.push_back(match.rom);
    json += ",\"verdict\":" + verdict_json(database, judge(all));
  } else {
    json += ",\"verdict\":{\"grade\":null}";
  }
  json += ",\"mapper_guess\":" + guess_json(report);

  const auto& extract = report.extract;
  if (extract.requested) {
    json += ",\"extract\":{\"path\":" + json_string(extract.path) + ",\"written\":" +
            (extract.written ? "true" : "false");
    if (extract.match != nullptr) {
      json += ",\"offset\":" + number(extract.match->offsets.front()) + ",\"size\":" + number(extract.match->size);
    }
    if (!extract.written) json += ",\"message\":" + json_string(extract.message);
    json += "}";
  }
  if (!report.run_report_json.empty()) json += ",\"run_report\":" + report.run_report_json;
  return json + "}\n";
}

std::string format_comparison_text(const ComparisonReport& report) {
  std::string text = summary_text("Image A", report.first) + summary_text("Image B", report.second) + "\n";
  const Comparison& comparison = report.comparison;
  if (comparison.identical) return text + "The images are identical.\n";
  if (report.first.size != report.second.size) {
    text += format("The images differ in size: %u and %u bytes.\n", report.first.size, report.second.size);
  }
  const std::uint32_t longest = std::max(report.first.size, report.second.size);
  const std::uint32_t bank_count = (longest + kBankSize - 1) / kBankSize;
  text += "The images differ: " + count_text(comparison.differing_bytes, "byte") +
          format(" in %u of %u banks.\n", static_cast<unsigned>(comparison.banks.size()), bank_count);
  for (const auto& bank : comparison.banks) {
    text += format("  bank %2u  %s  ", bank.index, offset_text(bank.offset).c_str()) +
            count_text(bank.differing_bytes, "byte") + (bank.differing_bytes == 1 ? " differs" : " differ") +
            ", first at " + offsets_text(bank.first_offsets, 0, kFirstOffsetsShown) + "\n";
  }
  return text;
}

std::string format_comparison_json(const ComparisonReport& report) {
  const Comparison& comparison = report.comparison;
  std::string json = "{\"images\":[" + summary_json(report.first) + "," + summary_json(report.second) +
                     "],\"identical\":" + (comparison.identical ? "true" : "false") +
                     ",\"differing_bytes\":" + number(comparison.differing_bytes) + ",\"differing_banks\":[";
  for (std::size_t i = 0; i < comparison.banks.size(); ++i) {
    const auto& bank = comparison.banks[i];
    json += std::string(i ? "," : "") + "{\"index\":" + number(bank.index) + ",\"offset\":" +
            number(bank.offset) + ",\"differing_bytes\":" + number(bank.differing_bytes) +
            ",\"first_offsets\":" + offsets_json(bank.first_offsets) + "}";
  }
  return json + "]}\n";
}

void tally_report(const ImageReport& report, CollectionTally& tally) {
  ++tally.files;
  if (report.matches.empty()) {
    ++tally.unknown;
    return;
  }
  std::vector<const RomEntry*> all;
  for (const auto& match : report.matches) all.push_back(match.rom);
  switch (judge(all).best.grade) {
    case Grade::good: ++tally.good; break;
    case Grade::alternative: ++tally.alternative; break;
    case Grade::modified: ++tally.modified; break;
    case Grade::bad: ++tally.bad; break;
  }
}

std::string format_tally_text(const CollectionTally& tally) {
  return format("%-10s", "Files") + count_text(tally.files, "file") +
         format(": %u good, %u alternative, %u modified, %u bad, %u unknown, %u unreadable\n", tally.good,
                tally.alternative, tally.modified, tally.bad, tally.unknown, tally.unreadable);
}

std::string format_tally_json(const CollectionTally& tally) {
  return "{\"files\":{\"count\":" + number(tally.files) + ",\"good\":" + number(tally.good) +
         ",\"alternative\":" + number(tally.alternative) + ",\"modified\":" + number(tally.modified) +
         ",\"bad\":" + number(tally.bad) + ",\"unknown\":" + number(tally.unknown) +
         ",\"unreadable\":" + number(tally.unreadable) + "}}\n";
}

std::string format_unreadable_json(const std::string& path, const std::string& reason) {
  return "{\"image\":{\"path\":" + json_string(path) + "},\"error\":" + json_string(reason) + "}\n";
}

}  // namespace msxdump::info
