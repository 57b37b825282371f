// Formatting what the databases say of one dump.
#include "info/output/report_entries.h"

#include <cstdio>

#include "info/analysis/crc32_hex.h"
#include "info/json.h"
#include "info/judgement/romtype.h"

namespace msxdump::info {

namespace {

// Words database entries and verdicts in two forms, as aligned text and as pieces of JSON. Both
// draw on the same calls, grade_entry for the grade and its reason and entry_mapper for the
// mapper, so a person and a script get the same judgement. The text functions return whole lines,
// apart from verdict_text, which returns a phrase; the JSON functions return fragments that the
// caller places in its own document. No state is kept between calls.
constexpr std::size_t kLabelWidth = 16;  // "MAME msx1_cart" and a space or two

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// These names are written into the JSON between plain quotes, without json_string, so they must
// stay free of characters that need escaping.
const char* kind_name(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::openmsx: return "openmsx";
    case DatabaseKind::mame: return "mame";
    case DatabaseKind::dat: return "dat";
  }
  return "dat";
}

// database_label looks at a database and an entry, so both are made up here: a database with this
// source alone, and an entry with nothing set but its kind.
std::string source_label(const DatabaseSource& source) {
  RomEntry probe;
  probe.database = source.kind;
  SoftwareDatabase one;
  one.sources.push_back(source);
  return database_label(one, probe);
}

std::string original_text(const RomEntry& rom) {
  const std::string note = rom.original_note.empty() ? "" : " (" + rom.original_note + ")";
  switch (rom.original) {
    case Originality::original: return "yes" + note;
    case Originality::not_original: return "no" + note;
    case Originality::unknown: break;
  }
  return "not stated";
}

// The -romtype name, then the kind, then the database's own words where they differ.
std::string mapper_text(const RomEntry& rom) {
  const std::string kind = rom.kind == "megarom" ? "megarom" : "plain ROM";
  const EntryMapper mapper = entry_mapper(rom);
  // For MAME the name may be missing and is then shown as "none", but the database's words follow
  // in either case.
  if (rom.database == DatabaseKind::mame) {
    return (mapper.name.empty() ? std::string("none") : mapper.name) + " (MAME " + mapper.words + ")";
  }
  const RomType type = openmsx_romtype(rom);
  if (type.name.empty()) return "unknown (" + kind + "; the database names none)";
  if (!type.differs_from_database) return type.name + " (" + kind + ")";
  return type.name + " (" + kind + "; database: " + mapper.words + ")";
}

// Gives a bare JSON literal, to be placed without quotes; null keeps "not stated" apart from a
// stated false.
std::string original_json(Originality original) {
  switch (original) {
    case Originality::original: return "true";
    case Originality::not_original: return "false";
    case Originality::unknown: break;
  }
  return "null";
}

std::string mappers_line(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const DumpVerdict& verdict) {
  std::string list;
  for (const RomEntry* rom : entries) {
    const std::string name = entry_mapper(*rom).name;
    // An entry that names no mapper has nothing to compare, so it does not appear in the list.
    if (name.empty()) continue;
    list += (list.empty() ? "" : ", ") + database_label(database, *rom) + " " + name;
  }
  const std::string uses = verdict.openmsx_uses.empty()
                               ? "openMSX has no entry for this dump and guesses the mapper itself"
                               : "openMSX uses " + verdict.openmsx_uses;
  return "differ: " + list + "; " + uses;
}

}  // namespace

std::string databases_text(const SoftwareDatabase& database, const std::vector<std::string>& notes) {
  std::string text;
  for (const auto& source : database.sources) {
    char count[64];
    std::snprintf(count, sizeof count, " (%u known dump%s)", source.dumps, source.dumps == 1 ? "" : "s");
    // A DAT's name is often longer than the column, and holds spaces as paths do: its
    // path then goes on a line of its own, where the others' paths start.
    const std::string label = source_label(source);
    // Paths start at column 26 in both cases, after ten characters of "Database  " and 16 of
    // label: a label of 15 characters still leaves one space, one of 16 moves its path to the next
    // line.
    const std::string path_column = label.size() < kLabelWidth ? std::string(kLabelWidth - label.size(), ' ')
                                                               : "\n" + std::string(10 + kLabelWidth, ' ');
    text += "Database  " + label + path_column + source.path + count + "\n";
  }
  for (const auto& note : notes) text += note + "\n";
  return text;
}

std::string databases_json(const SoftwareDatabase& database, const std::vector<std::string>& notes) {
  std::string json = "\"databases\":[";
  for (std::size_t i = 0; i < database.sources.size(); ++i) {
    const auto& source = database.sources[i];
    // The comma comes before each element but the first, so an empty list gives a valid "[]". The
    // std::string is needed at the front because two C strings cannot be joined with +.
    json += std::string(i ? "," : "") + "{\"kind\":\"" + kind_name(source.kind) + "\",\"label\":" +
            json_string(source_label(source)) + ",\"path\":" + json_string(source.path) +
            ",\"dumps\":" + std::to_string(source.dumps) + "}";
  }
  json += "],\"database_notes\":[";
  for (std::size_t i = 0; i < notes.size(); ++i) json += (i ? "," : "") + json_string(notes[i]);
  return json + "]";
}

std::string entries_text(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const std::string& indent) {
  std::string text;
  for (const RomEntry* rom : entries) {
    const Grading grading = grade_entry(*rom);
    text += indent + database_label(database, *rom) + ": " + grade_name(grading.grade) +
            (grading.reason.empty() ? "" : " (" + grading.reason + ")") + "\n";
    const auto field = [&](const char* name, const std::string& value) {
      // An empty value prints nothing, so fields the database does not fill leave no line.
      if (!value.empty()) text += indent + "  " + padded(name, 10) + value + "\n";
    };
    field("Title", rom->title.empty() ? "(untitled)" : rom->title);
    field("Company", rom->company);
    field("Year", rom->year);
    if (rom->database == DatabaseKind::openmsx) {
      field("System", rom->country.empty() ? rom->system : rom->system + " (" + rom->country + ")");
    }
    if (rom->database == DatabaseKind::mame) field("Software", rom->list_name);
    if (rom->database != DatabaseKind::dat) field("Mapper", mapper_text(*rom));
    if (rom->database == DatabaseKind::openmsx) field("Original", original_text(*rom));
    field("Remark", rom->remark);
  }
  // The verdict is worked out here from the entries given, so the caller passes none; an empty
  // list is never judged.
  if (!entries.empty()) {
    const DumpVerdict verdict = judge(entries);
    if (!verdict.mappers_agree) text += indent + padded("Mappers", 10) + mappers_line(database, entries, verdict) + "\n";
  }
  return text;
}

// As the text opens with a comma, the caller must already have opened an object and written a
// field. "mapper" is the entry's own word, while "romtype" is the name entry_mapper derives from
// the entry. A hash the entry lacks becomes null, so a script can tell it from a real value.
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

std::string verdict_text(const SoftwareDatabase& database, const DumpVerdict& verdict) {
  std::string where;
  for (const RomEntry* rom : verdict.best_entries) {
    const Grading grading = grade_entry(*rom);
    const std::string said = database_label(database, *rom) + (grading.reason.empty() ? "" : " (" + grading.reason + ")");
    // Looks for the whole phrase, label and reason, in what is already listed, so a database that
    // says the same in two entries is named once.
    if (where.find(said) == std::string::npos) where += (where.empty() ? "" : ", ") + said;
  }
  return std::string(grade_name(verdict.best.grade)) + ", from " + where;
}

// Returns a complete object, unlike the field lists above. "from" has one label for each best
// entry, in their order and with repeats kept, where verdict_text drops them. "openmsx_uses" is an
// empty string when there is no such type.
std::string verdict_json(const SoftwareDatabase& database, const DumpVerdict& verdict) {
  std::string from;
  for (const RomEntry* rom : verdict.best_entries) {
    from += (from.empty() ? "" : ",") + json_string(database_label(database, *rom));
  }
  return "{\"grade\":\"" + std::string(grade_name(verdict.best.grade)) + "\",\"reason\":" +
         json_string(verdict.best.reason) + ",\"from\":[" + from + "],\"mappers_agree\":" +
         (verdict.mappers_agree ? "true" : "false") + ",\"openmsx_uses\":" + json_string(verdict.openmsx_uses) + "}";
}

}  // namespace msxdump::info
