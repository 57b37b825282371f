// Grades and mappers of the entries that one dump matched, database by database.
#include "info/judgement/verdict.h"

#include "info/judgement/romtype.h"

namespace msxdump::info {

namespace {

// Takes the worse of two readings, the original flag with its note and then the remark. The remark
// can lower the grade but not raise it: an entry marked original whose remark reads as bad ends up
// bad, with the reason "remark ...". On a tie the flag's reason stays.
Grading openmsx_grade(const RomEntry& rom) {
  Grading grading{Grade::good, "listed; originality not stated"};
  if (rom.original == Originality::original) {
    grading.reason = "original" + (rom.original_note.empty() ? "" : ": " + rom.original_note);
  } else if (rom.original == Originality::not_original) {
    // The note only chooses between bad and modified. Whatever else it reads as becomes modified,
    // so an entry marked not original can't come out good.
    const bool bad = grade_from_remark(rom.original_note).grade == Grade::bad;
    grading = {bad ? Grade::bad : Grade::modified,
               "not original" + (rom.original_note.empty() ? "" : ": " + rom.original_note)};
  }
  const Grading flagged = grade_from_remark(rom.remark);
  // Relies on the values of Grade rising from best to worst, as does the < in judge.
  return flagged.grade > grading.grade ? Grading{flagged.grade, "remark " + flagged.reason} : grading;
}

// MAME and DAT files: a dump status, then the flags in the title.
Grading listed_grade(const RomEntry& rom, const char* plain_reason) {
  // Checked before the title, so a baddump status wins over a milder flag there.
  if (rom.status == "baddump") return {Grade::bad, "status baddump"};
  const Grading flagged = grade_from_flags(rom.title);
  if (flagged.grade != Grade::good) return flagged;
  // Other status words are only quoted in the reason; they don't change the grade.
  if (!rom.status.empty()) return {Grade::good, "status " + rom.status};
  return {Grade::good, plain_reason};
}

}  // namespace

Grading grade_entry(const RomEntry& rom) {
  switch (rom.database) {
    case DatabaseKind::openmsx: return openmsx_grade(rom);
    case DatabaseKind::mame: return listed_grade(rom, "no bad-dump status");
    case DatabaseKind::dat: return listed_grade(rom, "no dump flag");
  }
  return {};
}

std::string database_label(const SoftwareDatabase& database, const RomEntry& rom) {
  // An index outside sources gives an empty name, and so the bare "MAME" or "DAT", instead of a
  // read past the end.
  const std::string name = rom.source < database.sources.size() ? database.sources[rom.source].name : "";
  switch (rom.database) {
    case DatabaseKind::openmsx: return "openMSX";
    case DatabaseKind::mame: return name.empty() ? "MAME" : "MAME " + name;
    case DatabaseKind::dat: return name.empty() ? "DAT" : "DAT " + name;
  }
  return {};
}

EntryMapper entry_mapper(const RomEntry& rom) {
  switch (rom.database) {
    case DatabaseKind::openmsx: {
      // The name is resolved while the words stay the database's: type Normal with start 0x4000
      // gives "Normal4000" and "Normal, starts at 0x4000".
      const RomType type = openmsx_romtype(rom);
      std::string words = rom.mapper.empty() ? "no type" : rom.mapper;
      if (!rom.start.empty()) words += ", starts at " + rom.start;
      return {type.name, words};
    }
    case DatabaseKind::mame: {
      const MameRomType type = mame_romtype(rom);
      std::string words = rom.mapper.empty() ? std::string("no slot") : "slot " + rom.mapper;
      // save_ram counts bytes, so 8192 prints as 8 KiB; the division drops any remainder.
      if (rom.save_ram != 0) words += ", save RAM " + std::to_string(rom.save_ram / 1024) + " KiB";
      if (type.no_equivalent) words += ", no openMSX equivalent";
      if (type.unknown_slot) words += ", not a slot this program knows";
      return {type.name, words};
    }
    case DatabaseKind::dat: break;
  }
  return {};
}

DumpVerdict judge(const std::vector<const RomEntry*>& entries) {
  DumpVerdict verdict;
  std::string first_mapper;
  bool first = true;
  for (const RomEntry* rom : entries) {
    const Grading grading = grade_entry(*rom);
    // The first entry sets the grade whatever best holds by default. A strictly better one
    // restarts the list: modified, good, good leaves the last two entries, with the second one's
    // reason.
    if (first || grading.grade < verdict.best.grade) {
      verdict.best = grading;
      verdict.best_entries.clear();
    }
    if (grading.grade == verdict.best.grade) verdict.best_entries.push_back(rom);
    first = false;

    const std::string mapper = entry_mapper(*rom).name;
    // An entry without a mapper neither agrees nor disagrees, and can't fill openmsx_uses.
    if (mapper.empty()) continue;
    // Comparing with the first named mapper is enough: same_mapper holds for equal names or two
    // plain ROMs, so names that each match the first also match each other.
    if (first_mapper.empty()) {
      first_mapper = mapper;
    } else if (!same_mapper(first_mapper, mapper)) {
      verdict.mappers_agree = false;
    }
    if (rom->database == DatabaseKind::openmsx && verdict.openmsx_uses.empty()) verdict.openmsx_uses = mapper;
  }
  return verdict;
}

}  // namespace msxdump::info
