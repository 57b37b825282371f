// What every database says of one dump, as text and as JSON: shared by the report of an
// image and by --lookup.
#pragma once

#include <string>
#include <vector>

#include "info/databases/database.h"
#include "info/judgement/verdict.h"

namespace msxdump::info {

// The "Database" lines: each file read and how many dumps it holds, then the notes.
std::string databases_text(const SoftwareDatabase& database, const std::vector<std::string>& notes);
std::string databases_json(const SoftwareDatabase& database, const std::vector<std::string>& notes);

// One block per entry, headed by its database and grade, then a line on the mappers
// when the databases disagree. indent is put before every line.
std::string entries_text(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const std::string& indent);

// The fields one entry adds to a JSON object, from the leading comma: its database,
// title, grade and mapper.
std::string entry_json_fields(const SoftwareDatabase& database, const RomEntry& rom);

// "good (openMSX: original: GoodMSX; MAME msx1_cart)" for the summary line.
std::string verdict_text(const SoftwareDatabase& database, const DumpVerdict& verdict);
std::string verdict_json(const SoftwareDatabase& database, const DumpVerdict& verdict);

}  // namespace msxdump::info
