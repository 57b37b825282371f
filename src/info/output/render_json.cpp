// The report for scripts: one JSON document on one line, from the same model as the text.
#include "info/output/render_json.h"

#include <cstdio>

#include "info/analysis/crc32_hex.h"
#include "report/json.h"
#include "info/judgement/romtype.h"

namespace msxdump::info {

namespace {

std::string number(std::uint32_t value) { return std::to_string(value); }

const char* kind_name(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::openmsx: return "openmsx";
    case DatabaseKind::mame: return "mame";
    case DatabaseKind::dat: return "dat";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new kind; this return only serves a value outside the enumeration.
  return "dat";
}

const char* bank_state_name(BankState state) {
  switch (state) {
    case BankState::blank_ff: return "blank-ff";
    case BankState::blank_00: return "blank-00";
    case BankState::copy: return "copy";
    case BankState::distinct: return "distinct";
  }
  return "distinct";
}

// Three states need null beside true and false: a script can tell an entry that says nothing from
// one that says the dump is not original.
std::string original_json(Originality original) {
  switch (original) {
    case Originality::original: return "true";
    case Originality::not_original: return "false";
    case Originality::unknown: break;
  }
  return "null";
}

std::string span_json(const DataSpan& span) {
  return "{\"offset\":" + std::to_string(span.offset) + ",\"length\":" + std::to_string(span.length) + "}";
}

// Offsets 0 and 16384 give [0,16384]; an empty list gives [].
std::string offsets_json(const std::vector<std::uint32_t>& offsets) {
  std::string json = "[";
  for (std::size_t i = 0; i < offsets.size(); ++i) json += (i ? "," : "") + number(offsets[i]);
  return json + "]";
}

// json_name_members gives bare members, so the braces and the commas around them are written here.
std::string summary_json(const ImageSummary& image) {
  return "{" + json_name_members("path", image.path) + ",\"size\":" + number(image.size) +
         ",\"crc32\":" + json_string(crc32_to_hex(image.crc32)) + ",\"sha1\":" +
         json_string(sha1_to_hex(image.sha1)) + "}";
}

// Returns a member that brings its own leading comma, or nothing at all, so it can be appended to
// an open object whether or not the match is a cartridge of several chips. The offsets and reloads
// count from the start of the cartridge's data area, not of the image, and the grade is each
// chip's own, which may be better than that of the match.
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

// The writes become an object keyed by address. JSON keys must be strings, so the address is
// written as quoted hex: 5 writes to 6000h give "0x6000":5.
std::string guess_json(const ImageReport& report) {
  if (!report.guess) return "null";
  const MapperGuess& guess = *report.guess;
  std::string writes;
  for (const auto& [address, count] : guess.writes) {
    // Even an address of eight hex digits would fit: with quotes, 0x, colon and the closing zero
    // it takes 14 bytes.
    char key[16];
    std::snprintf(key, sizeof key, "\"0x%04X\":", static_cast<unsigned>(address));
    writes += (writes.empty() ? "" : ",") + std::string(key) + std::to_string(count);
  }
  return "{\"plain\":" + std::string(guess.plain ? "true" : "false") + ",\"openmsx\":" + json_string(guess.openmsx) +
         ",\"mame\":" + json_string(guess.mame) + ",\"writes\":{" + writes + "}}";
}

}  // namespace

// Gives two members without braces or a leading comma, because its callers place it differently:
// the lookup puts it first in its document, the report puts a comma before it.
std::string databases_json(const SoftwareDatabase& database, const std::vector<std::string>& notes) {
  std::string json = "\"databases\":[";
  for (std::size_t i = 0; i < database.sources.size(); ++i) {
    const auto& source = database.sources[i];
    // The std::string is needed here because a literal follows the separator, and two character
    // pointers cannot be added. Where a std::string follows, as for the notes below, the bare
    // separator will do.
    json += std::string(i ? "," : "") + "{\"kind\":\"" + kind_name(source.kind) + "\",\"label\":" +
            json_string(source_label(source)) + "," + json_name_members("path", source.path) +
            ",\"dumps\":" + std::to_string(source.dumps) + "}";
  }
  json += "],\"database_notes\":[";
  for (std::size_t i = 0; i < notes.size(); ++i) json += (i ? "," : "") + json_string(notes[i]);
  return json + "]";
}

// The members start with a comma so that they can follow others in an open object;
// format_lookup_json, where they come first, cuts off exactly that one character. "mapper" is the
// database's own word and "romtype" the name derived from it for openMSX. A hash that the entry
// lacks becomes null, so that it cannot be taken for a real value of zero.
std::string entry_json_fields(const SoftwareDatabase& database, const RomEntry& rom) {
  const Grading grading = grade_entry(rom);
  const EntryMapper mapper = entry_mapper(rom);
  return ",\"database\":" + json_string(database_label(database, rom)) + ",\"database_kind\":\"" +
         kind_name(rom.database) + "\",\"title\":" + json_string(rom.title) + ",\"company\":" +
         json_string(rom.company) + ",\"year\":" + json_string(rom.year) + ",\"system\":" +
         json_string(rom.system) + ",\"country\":" + json_string(rom.country) + ",\"kind\":" +
         json_string(rom.kind) + ",\"mapper\":" + json_string(rom.mapper) + ",\"start\":" +
         json_string(rom.start) + ",\"romtype\":" + json_string(mapper.name) + ",\"original\":" +
         original_json(rom.original) + ",\"original_note\":" + json_string(rom.original_note) +
         ",\"remark\":" + json_string(rom.remark) + ",\"status\":" + json_string(rom.status) +
         ",\"grade\":\"" + grade_name(grading.grade) + "\",\"grade_reason\":" + json_string(grading.reason) +
         ",\"sha1\":" + (rom.has_sha1 ? json_string(sha1_to_hex(rom.hash)) : std::string("null")) +
         ",\"crc32\":" + (rom.has_crc32 ? json_string(crc32_to_hex(rom.crc32)) : std::string("null"));
}

// "from" holds one label for each entry that gives the best grade, in the order of best_entries.
std::string verdict_json(const SoftwareDatabase& database, const DumpVerdict& verdict) {
  std::string from;
  for (const RomEntry* rom : verdict.best_entries) {
    from += (from.empty() ? "" : ",") + json_string(database_label(database, *rom));
  }
  return "{\"grade\":\"" + std::string(grade_name(verdict.best.grade)) + "\",\"reason\":" +
         json_string(verdict.best.reason) + ",\"from\":[" + from + "],\"mappers_agree\":" +
         (verdict.mappers_agree ? "true" : "false") + ",\"openmsx_uses\":" + json_string(verdict.openmsx_uses) + "}";
}

// Builds the document from front to back in one string, so every array or object must be closed
// before the next member is added. The model's report and database pointers must be set; its data
// span and verdict may be missing.
std::string format_report_json(const ImageModel& model) {
  const ImageReport& report = *model.report;
  std::string json = "{\"image\":" + summary_json(report.image) + ",\"warnings\":[";
  for (std::size_t i = 0; i < report.warnings.size(); ++i) json += (i ? "," : "") + json_string(report.warnings[i]);
  json += "],\"banks\":[";
  for (std::size_t i = 0; i < report.banks.size(); ++i) {
    const auto& bank = report.banks[i];
    json += std::string(i ? "," : "") + "{\"index\":" + number(bank.index) + ",\"offset\":" +
            number(bank.offset) + ",\"length\":" + number(bank.length) + ",\"state\":" +
            json_string(bank_state_name(bank.state));
    // Only a copy has a bank that it repeats, so the member is left out for the other states.
    if (bank.state == BankState::copy) json += ",\"copy_of\":" + number(bank.copy_of);
    json += ",\"data\":" + span_json(bank.data);
    json += ",\"stuck_lines\":" + stuck_lines_json(bank.stuck);
    json += "}";
  }
  json += "],\"distinct_size\":" + number(report.distinct_size);
  json += ",\"data_span\":" + (model.data_span ? span_json(*model.data_span) : std::string("null"));

  const SoftwareDatabase& database = *model.database;
  json += "," + databases_json(database, report.database_notes);
  json += ",\"windows_searched\":" + number(report.windows_searched) + ",\"matches\":[";
  // Filled in the same loop as the matches but kept apart, since the matches array is still open
  // in json while the dumps are gathered.
  std::string dumps;
  for (const auto& dump : model.dumps) {
    for (const Match* match : dump.matches) {
      // The matches of all dumps go into one array, so neither loop's position alone tells which
      // is the first. The text does: it ends in [ only until an element, which ends in }, has been
      // added.
      json += std::string(json.back() == '[' ? "" : ",") + "{\"size\":" + number(match->size) +
              ",\"offsets\":" + offsets_json(match->offsets) + entry_json_fields(database, *match->rom) +
              chips_json(*match) + "}";
    }
    // The first match stands for the whole dump with its hash and size, so a dump must hold at
    // least one match.
    dumps += std::string(dumps.empty() ? "" : ",") + "{\"sha1\":" + json_string(sha1_to_hex(dump.matches.front()->hash)) +
             ",\"size\":" + number(dump.matches.front()->size) + ",\"verdict\":" + verdict_json(database, dump.verdict) + "}";
  }
  json += "],\"dumps\":[" + dumps + "]";
  if (model.verdict) {
    json += ",\"verdict\":" + verdict_json(database, *model.verdict);
  } else {
    // Without a verdict this is still an object, so a script can read verdict.grade in either
    // case.
    json += ",\"verdict\":{\"grade\":null}";
  }
  json += ",\"mapper_guess\":" + guess_json(report);
  json += ",\"not_a_rom\":" + (report.not_rom ? json_string(*report.not_rom) : std::string("null"));

  const auto& extract = report.extract;
  if (extract.requested) {
    json += ",\"extract\":{" + json_name_members("path", extract.path) + ",\"written\":" +
            (extract.written ? "true" : "false");
    // An extraction can be requested without a match to write; offset and size are then left out.
    // When the match occurs in several places, the offset given is the first.
    if (extract.match != nullptr) {
      json += ",\"offset\":" + number(extract.match->offsets.front()) + ",\"size\":" + number(extract.match->size);
    }
    if (!extract.written) json += ",\"message\":" + json_string(extract.message);
    json += "}";
  }
  // Goes in unescaped, so it must already be a complete JSON value, and without line ends if the
  // document is to stay on one line.
  if (!report.run_report_json.empty()) json += ",\"run_report\":" + report.run_report_json;
  return json + "}\n";
}

// The top-level key "images" sets this document apart from a report, which starts with "image".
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

// The counts sit inside a "files" object, a key that no other document here has at its top, so a
// script reading line by line can recognise the tally.
std::string format_tally_json(const CollectionTally& tally) {
  return "{\"files\":{\"count\":" + number(tally.files) + ",\"good\":" + number(tally.good) +
         ",\"alternative\":" + number(tally.alternative) + ",\"modified\":" + number(tally.modified) +
         ",\"bad\":" + number(tally.bad) + ",\"unknown\":" + number(tally.unknown) +
         ",\"unreadable\":" + number(tally.unreadable) + ",\"not_rom\":" + number(tally.not_rom) +
         ",\"archives_unread\":" + number(tally.archives_unread) + "}}\n";
}

// Has "image" like a report, but with no size or hashes in it; the top-level "error", which a
// report never writes, tells the two apart.
std::string format_unreadable_json(const std::string& path, const std::string& reason) {
  return "{\"image\":{" + json_name_members("path", path) + "},\"error\":" + json_string(reason) + "}\n";
}

std::string format_lookup_json(const LookupReport& lookup) {
  const SoftwareDatabase& database = *lookup.database;
  std::string document = "{" + databases_json(database, lookup.notes) + ",\"lookups\":[";
  for (std::size_t i = 0; i < lookup.values.size(); ++i) {
    const LookedUp& value = lookup.values[i];
    document += std::string(i ? "," : "") + "{\"value\":" + json_string(value.value) + ",\"entries\":[";
    for (std::size_t j = 0; j < value.entries.size(); ++j) {
      // The entry's members come first in this object, so substr(1) drops their leading comma.
      document += std::string(j ? "," : "") + "{" + entry_json_fields(database, *value.entries[j]).substr(1) + "}";
    }
    document += "],\"verdict\":";
    // Both branches also close the lookup's own object: the first adds a brace after the verdict,
    // the second has it as the last of its two.
    document += value.verdict ? verdict_json(database, *value.verdict) + "}" : std::string("{\"grade\":null}}");
  }
  return document + "]}\n";
}

}  // namespace msxdump::info
