// The report for a person: aligned text, from the same model as the JSON document.
#include "info/output/render_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "host/shown_text.h"
#include "info/analysis/crc32_hex.h"
#include "info/judgement/romtype.h"

namespace msxdump::info {

namespace {

// Turns an image model, a comparison, a collection's count or a look-up into aligned plain text,
// returned as one string; nothing here prints. For an image, format_report_text puts the file's
// summary and its banks first, then what the databases found or a guess at the mapper, and last
// the verdict and the extract. dump_text and format_lookup_text both hand their entries to
// entries_text, so a dump and a looked-up value are described alike. Short pieces with numbers are
// built by format, while titles, paths and other long strings are joined with +.
constexpr std::size_t kLabelWidth = 16;  // "MAME msx1_cart" and a space or two

// Text that a file, a database or a command line brings: on one line, with no control
// character, whatever it holds, so that it can never forge a line of the report.
std::string shown(const std::string& text) { return shown_text(text); }

// A text as wide as its column still gets one space, so a value never touches its label: at width
// 10, "Mappers" gets three spaces and a text of ten characters gets one.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// The result is cut at 255 characters, the buffer less its terminating null. A string of unknown
// length, such as a path or a title, therefore has to be appended outside the call and not passed
// as %s.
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
  // Only 1 is singular, so zero reads "0 bytes". The plural is a plain "s", which the noun must be
  // able to take.
  return format("%u %s%s", count, noun, count == 1 ? "" : "s");
}

// Six digits are a minimum, not a limit: 0x4000 becomes "0x004000", and an offset of 16 MiB or
// more simply takes more digits.
std::string offset_text(std::uint32_t offset) { return format("0x%06X", offset); }

std::string bank_state_text(const BankReport& bank) {
  switch (bank.state) {
    case BankState::blank_ff: return "blank (all 0xFF)";
    case BankState::blank_00: return "blank (all 0x00)";
    case BankState::copy: return format("copy of bank %u", bank.copy_of);
    case BankState::distinct: return "distinct";
  }
  // Reached only by a value that no case above names; the function must return a string for that
  // too.
  return "distinct";
}

std::string offsets_text(const std::vector<std::uint32_t>& offsets, std::size_t from, std::size_t limit) {
  std::string text;
  for (std::size_t i = from; i < offsets.size() && i < from + limit; ++i) {
    if (!text.empty()) text += ' ';
    text += offset_text(offsets[i]);
  }
  // The test must come before the subtraction, which is unsigned and would wrap round to a huge
  // count. With 12 offsets, from 1 and limit 8, the loop shows indexes 1 to 8 and this adds " and
  // 3 more".
  if (offsets.size() > from + limit) text += format(" and %u more", static_cast<unsigned>(offsets.size() - from - limit));
  return text;
}

std::string summary_text(const char* label, const ImageSummary& image) {
  const std::string size = size_text(image.size);
  const std::string bytes = count_text(image.size, "byte");
  // The size in parentheses appears only where size_text finds a larger unit: 32768 gives "32768
  // bytes (32 KiB)", while 1000 gives "1000 bytes" from both calls and is not repeated.
  return format("%-10s", label) + shown(image.path) + "\n" + format("%-10s", "Size") + bytes +
         (size == bytes ? "" : " (" + size + ")") + "\n" +
         format("%-10s%s\n", "CRC-32", crc32_to_hex(image.crc32).c_str()) +
         format("%-10s%s\n", "SHA-1", sha1_to_hex(image.sha1).c_str());
}

std::string extract_text(const ExtractStatus& extract) {
  if (!extract.requested) return {};
  if (!extract.written) return "\nNot extracted: " + shown(extract.message) + "\n";
  // A written extract must carry its match, with an entry and at least one offset, because all
  // three are read here. The two returns above need no match.
  const Match& match = *extract.match;
  return "\nExtracted " + shown(match.rom->title) + " (" + offset_text(match.offsets.front()) + ", " +
         size_text(match.size) + ") to " + shown(extract.path) + "\n";
}

// "32 KiB at 0x4000": a span within a bank.
std::string span_text(const DataSpan& span) {
  // Four hex digits are enough, since an offset within a 64 KiB bank is at most 0xFFFF.
  return size_text(span.length) + format(" at 0x%04X", span.offset);
}

// Where the data is. A span that does not start at the bank's start (a plain ROM at
// 0x4000 with blanks around it) is said as such; the distinct size, which counts from
// offset 0, would overstate it.
std::string data_summary_text(const ImageModel& model) {
  const ImageReport& report = *model.report;
  if (report.distinct_size == 0) return "Distinct data: none, the image holds only blank bytes.";
  const std::optional<DataSpan>& span = model.data_span;
  if (!span || span->offset == 0 || span->length == 0) {
    return "Distinct data fits in " + size_text(report.distinct_size) + ".";
  }
  // Blank banks are skipped, so holding counts the banks with data and distinct those among them
  // that are not copies. For a distinct bank 0, its copy in bank 1 and two blank banks, holding is
  // 2 and distinct is 1, which reads "in each copy".
  std::uint32_t holding = 0, distinct = 0, first = 0;
  for (const auto& bank : report.banks) {
    if (bank.state != BankState::copy && bank.state != BankState::distinct) continue;
    if (holding++ == 0) first = bank.index;
    if (bank.state == BankState::distinct) ++distinct;
  }
  // The single bank has to be tested first: one distinct bank on its own also has distinct == 1
  // and would otherwise be described as "in each copy".
  const std::string where = holding == 1   ? format("in bank %u", first)
                            : distinct == 1 ? "in each copy"
                                            : "in each bank that holds data";
  return "Data spans " + span_text(*span) + " " + where + ".";
}

std::string original_text(const RomEntry& rom) {
  // The note is used only beside a yes or a no; an entry of unknown originality gives "not stated"
  // without it.
  const std::string note = rom.original_note.empty() ? "" : " (" + shown(rom.original_note) + ")";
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
  // MAME entries return before openmsx_romtype is asked. Their own words are given even when the
  // mapper has no name, which then reads "none".
  if (rom.database == DatabaseKind::mame) {
    return (mapper.name.empty() ? std::string("none") : mapper.name) + " (MAME " + mapper.words + ")";
  }
  const RomType type = openmsx_romtype(rom);
  if (type.name.empty()) return "unknown (" + kind + "; the database names none)";
  if (!type.differs_from_database) return type.name + " (" + kind + ")";
  return type.name + " (" + kind + "; database: " + mapper.words + ")";
}

std::string mappers_line(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const DumpVerdict& verdict) {
  std::string list;
  for (const RomEntry* rom : entries) {
    // An entry that names no mapper is left out of the list, as it has nothing to set against the
    // others.
    const std::string name = entry_mapper(*rom).name;
    if (name.empty()) continue;
    list += (list.empty() ? "" : ", ") + shown(database_label(database, *rom)) + " " + shown(name);
  }
  const std::string uses = verdict.openmsx_uses.empty()
                               ? "openMSX has no entry for this dump and guesses the mapper itself"
                               : "openMSX uses " + shown(verdict.openmsx_uses);
  return "differ: " + list + "; " + uses;
}

std::string dump_text(const SoftwareDatabase& database, const DumpFound& dump) {
  // The first match speaks for the whole dump: image_model groups matches only when hash, size and
  // offsets are equal, and adds a match to each group it opens. The title and the chips are also
  // taken from this match.
  const Match& match = *dump.matches.front();
  const RomEntry& first = *match.rom;
  std::string text = "  " + (first.title.empty() ? std::string("(untitled)") : shown(first.title)) + "\n";
  text += format("    %-10s", "Found at") + offset_text(match.offsets.front()) + ", " + size_text(match.size) + "\n";
  // The first offset already stands on the "Found at" line, so this list starts from index 1 and
  // is dropped when there is no second place.
  if (match.offsets.size() > 1) {
    text += format("    %-10s", "Also at") + offsets_text(match.offsets, 1, kFirstOffsetsShown) + "\n";
  }
  for (const ChipFound& chip : match.chips) {
    std::string again;
    // The first reload brings the words and later ones only a plus sign: two reloads read ", again
    // at +0x004000 +0x008000".
    for (const std::uint32_t reload : chip.reloads) again += (again.empty() ? ", again at +" : " +") + format("0x%06X", reload);
    text += format("    %-10s", "Chip") + (chip.rom->chip.empty() ? std::string("(unnamed)") : shown(chip.rom->chip)) + " at +" +
            format("0x%06X", chip.offset) + ", " + size_text(chip.size) + again + "\n";
  }
  return text + entries_text(database, dump.entries, dump.verdict, "    ");
}

std::string guess_text(const ImageReport& report) {
  if (!report.guess) return {};
  const MapperGuess& guess = *report.guess;
  std::string text = format("%-10s", "Mapper");
  // A plain ROM returns here, before the counts of writes, which matter only where a mapper has to
  // be chosen.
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

// The best grade of any dump found, and where; the dumps are judged one by one.
std::string summary_verdict_text(const ImageModel& model) {
  // A verdict outranks not_rom: once a database entry has been found, the image is reported by its
  // grade whatever not_rom says.
  if (!model.verdict && model.report->not_rom) {
    return format("%-10s", "Verdict") + "not a ROM: " + *model.report->not_rom + ", not a cartridge's\n";
  }
  if (!model.verdict) return format("%-10s", "Verdict") + "not in any database\n";
  const DumpVerdict& verdict = *model.verdict;
  const RomEntry& best = *verdict.best_entries.front();
  return format("%-10s", "Verdict") + verdict_text(*model.database, verdict) + ": " + shown(best.title) + "\n";
}

}  // namespace

// Zero is kept out of both tests because every unit divides it, and it would read "0 MiB". MiB
// must be tried before KiB, or 2 MiB would read "2048 KiB"; 1.5 MiB fails the first test and reads
// "1536 KiB".
std::string size_text(std::uint32_t size) {
  if (size != 0 && size % (1024 * 1024) == 0) return format("%u MiB", size / (1024 * 1024));
  if (size != 0 && size % 1024 == 0) return format("%u KiB", size / 1024);
  return count_text(size, "byte");
}

std::string databases_text(const SoftwareDatabase& database, const std::vector<std::string>& notes) {
  std::string text;
  for (const auto& source : database.sources) {
    char count[64];
    std::snprintf(count, sizeof count, " (%u known dump%s)", source.dumps, source.dumps == 1 ? "" : "s");
    // A DAT's name is often longer than the column, and holds spaces as paths do: its
    // path then goes on a line of its own, where the others' paths start.
    const std::string label = shown(source_label(source));
    // The strict comparison leaves at least one space after the label. "MAME msx1_cart" has 14
    // characters and gets two; a label of 16 or more sends the path to the next line, 26 columns
    // in, which is the 10 of "Database  " plus kLabelWidth.
    const std::string path_column = label.size() < kLabelWidth ? std::string(kLabelWidth - label.size(), ' ')
                                                               : "\n" + std::string(10 + kLabelWidth, ' ');
    text += "Database  " + label + path_column + shown(source.path) + count + "\n";
  }
  for (const auto& note : notes) text += shown(note) + "\n";
  return text;
}

std::string entries_text(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const DumpVerdict& verdict, const std::string& indent) {
  std::string text;
  for (const RomEntry* rom : entries) {
    const Grading grading = grade_entry(*rom);
    text += indent + shown(database_label(database, *rom)) + ": " + grade_name(grading.grade) +
            (grading.reason.empty() ? "" : " (" + shown(grading.reason) + ")") + "\n";
    // An empty value drops its whole line, so optional fields can be passed without a test. The
    // value goes through shown here, which lets callers hand over the database's text as it is.
    const auto field = [&](const char* name, const std::string& value) {
      if (!value.empty()) text += indent + "  " + padded(name, 10) + shown(value) + "\n";
    };
    // The title is replaced when empty, since field would otherwise leave the line out.
    field("Title", rom->title.empty() ? "(untitled)" : rom->title);
    field("Company", rom->company);
    field("Year", rom->year);
    if (rom->database == DatabaseKind::openmsx) {
      field("System", rom->country.empty() ? rom->system.str() : rom->system + " (" + rom->country + ")");
    }
    if (rom->database == DatabaseKind::mame) field("Software", rom->list_name);
    if (rom->database != DatabaseKind::dat) field("Mapper", mapper_text(*rom));
    if (rom->database == DatabaseKind::openmsx) field("Original", original_text(*rom));
    field("Remark", rom->remark);
  }
  // One line for all the entries together, after their blocks, because the disagreement is between
  // them and not within one.
  if (!entries.empty() && !verdict.mappers_agree) {
    text += indent + padded("Mappers", 10) + mappers_line(database, entries, verdict) + "\n";
  }
  return text;
}

std::string verdict_text(const SoftwareDatabase& database, const DumpVerdict& verdict) {
  std::string where;
  for (const RomEntry* rom : verdict.best_entries) {
    const Grading grading = grade_entry(*rom);
    const std::string said =
        shown(database_label(database, *rom)) + (grading.reason.empty() ? "" : " (" + shown(grading.reason) + ")");
    // Entries of one database with the same reason produce the same phrase, so a phrase that the
    // text already holds is not added again.
    if (where.find(said) == std::string::npos) where += (where.empty() ? "" : ", ") + said;
  }
  return std::string(grade_name(verdict.best.grade)) + ", from " + where;
}

std::string format_report_text(const ImageModel& model) {
  const ImageReport& report = *model.report;
  std::string text;
  // The report's own pointer is tested, as model.database is never null and stands for an empty
  // database when none was read.
  if (report.database != nullptr && report.list_databases) {
    text += databases_text(*report.database, report.database_notes) + "\n";
  }
  if (!report.run_report_line.empty()) text += format("%-10s", "Report") + report.run_report_line + "\n";
  text += summary_text("Image", report.image);
  for (const auto& warning : report.warnings) text += format("%-10s", "Warning") + shown(warning) + "\n";

  text += "\nBanks of 64 KiB:\n";
  if (report.banks.empty()) text += "  (none: the image is empty)\n";
  for (const auto& bank : report.banks) {
    text += format("  bank %2u  %s  ", bank.index, offset_text(bank.offset).c_str()) + bank_state_text(bank);
    if (bank.length != kBankSize) text += format(" (only %u bytes)", bank.length);
    // The data is located only where it fills part of the bank: 32 KiB at 0x4000 adds ", data 32
    // KiB at 0x4000", while a blank or full bank adds nothing. A copy is left out, as the bank it
    // names has the same data.
    const bool partial = bank.data.length != 0 && bank.data.length != bank.length;
    if (partial && bank.state != BankState::copy) text += ", data " + span_text(bank.data);
    text += "\n";
  }
  text += data_summary_text(model) + "\n";
  // Gathered from every bank before anything is said, because describe_stuck_lines takes the whole
  // image's list at once.
  std::vector<StuckLines> stuck;
  for (const auto& bank : report.banks) stuck.push_back(bank.stuck);
  for (const auto& line : describe_stuck_lines(stuck)) text += line + "\n";

  text += "\n";
  // Without a search there is no verdict line: "not in any database" would claim a look-up that
  // did not happen.
  if (!model.searched) {
    return text + guess_text(report) + extract_text(report.extract);
  }
  text += format("Searched %u windows of 8 KiB to 2 MiB.\n", report.windows_searched);
  if (model.dumps.empty()) {
    text += "No known ROM found in the image.\n" + guess_text(report);
  } else {
    text += format("Known ROMs found: %u\n", static_cast<unsigned>(model.dumps.size()));
    for (const auto& dump : model.dumps) text += dump_text(*model.database, dump);
  }
  return text + summary_verdict_text(model) + extract_text(report.extract);
}

std::string format_comparison_text(const ComparisonReport& report) {
  std::string text = summary_text("Image A", report.first) + summary_text("Image B", report.second) + "\n";
  const Comparison& comparison = report.comparison;
  if (comparison.identical) return text + "The images are identical.\n";
  if (report.first.size != report.second.size) {
    text += format("The images differ in size: %u and %u bytes.\n", report.first.size, report.second.size);
  }
  const std::uint32_t longest = std::max(report.first.size, report.second.size);
  // Rounds up so that a last, partly filled bank counts: 100000 bytes give (100000 + 65535) /
  // 65536 = 2 banks. The longer image sets the total, so banks that only one of them has are
  // included.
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

std::string format_tally_text(const CollectionTally& tally) {
  // The last count brings its whole phrase through %s, because its plural falls inside "archives
  // not read", where count_text could not put it.
  return format("%-10s", "Files") + count_text(tally.files, "file") +
         format(": %u good, %u alternative, %u modified, %u bad, %u unknown, %u unreadable, %u not a ROM, %u %s\n",
                tally.good, tally.alternative, tally.modified, tally.bad, tally.unknown, tally.unreadable,
                tally.not_rom, tally.archives_unread, tally.archives_unread == 1 ? "archive not read" : "archives not read");
}

std::string format_lookup_text(const LookupReport& lookup) {
  const SoftwareDatabase& database = *lookup.database;
  std::string text = databases_text(database, lookup.notes);
  for (const auto& value : lookup.values) {
    text += "\n" + shown(value.value) + "\n";
    // A value without a verdict ends here, since entries_text and verdict_text both need one to
    // read.
    if (!value.verdict) {
      text += "  Verdict   not in any database\n";
      continue;
    }
    text += entries_text(database, value.entries, *value.verdict, "  ") + "  Verdict   " +
            verdict_text(database, *value.verdict) + "\n";
  }
  return text;
}

}  // namespace msxdump::info
