// What the databases say of one dump: each entry's grade and mapper, whether their
// mappers agree and which one openMSX will use, and the best grade among them.
#pragma once

#include <string>
#include <vector>

#include "info/databases/database.h"
#include "info/judgement/grade.h"

namespace msxdump::info {

// The grade one entry gives, by the rules of its database:
//   openMSX: original="true" good; "Bad" bad; "Translated" and other reasons modified;
//            dump flags and words in the remark ([a], a2, [b], Bad, [o], crack,
//            conversion...) as grade_from_remark reads them;
//   MAME:    status="baddump" bad; flags in the description ("(Japan, alt)", "(hack)");
//   DAT:     status baddump bad; the flags in the game's name.
Grading grade_entry(const RomEntry& rom);

// The database as the report names it: "openMSX", "MAME msx1_cart", "DAT <its name>".
std::string database_label(const SoftwareDatabase& database, const RomEntry& rom);

// The -romtype name an entry gives; empty when it gives none (a DAT file, an untyped
// megarom, a MAME slot with no openMSX equivalent). words says what the database wrote.
struct EntryMapper {
  std::string name;
  std::string words;
};
EntryMapper entry_mapper(const RomEntry& rom);

struct DumpVerdict {
  Grading best;                               // the best grade of all entries
  std::vector<const RomEntry*> best_entries;  // the entries that give it
  bool mappers_agree = true;                  // every entry that names a mapper names the same
  std::string openmsx_uses;                   // the first openMSX entry's mapper, if any
};

// Over the entries of one dump (all with one hash). Requires at least one entry.
DumpVerdict judge(const std::vector<const RomEntry*>& entries);

}  // namespace msxdump::info
