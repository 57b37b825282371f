// The report for a person: aligned text, rendered from the model (report.h). Names and
// titles from files are shown as they are: the run makes the text safe for a terminal.
#pragma once

#include <string>
#include <vector>

#include "info/output/report.h"

namespace msxdump::info {

std::string format_report_text(const ImageModel& model);
std::string format_comparison_text(const ComparisonReport& report);
// The last line of a collection's run.
std::string format_tally_text(const CollectionTally& tally);
std::string format_lookup_text(const LookupReport& lookup);

// The "Database" lines: each file read and how many dumps it holds, then the notes.
std::string databases_text(const SoftwareDatabase& database, const std::vector<std::string>& notes);

// One block per entry, headed by its database and grade, then a line on the mappers
// when the databases disagree (verdict, over these entries). indent is put before every line.
std::string entries_text(const SoftwareDatabase& database, const std::vector<const RomEntry*>& entries,
                         const DumpVerdict& verdict, const std::string& indent);

// "good (openMSX: original: GoodMSX; MAME msx1_cart)" for the summary line.
std::string verdict_text(const SoftwareDatabase& database, const DumpVerdict& verdict);

}  // namespace msxdump::info
