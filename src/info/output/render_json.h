// The report for scripts: each one JSON document on one line, rendered from the model
// (report.h) that the text is rendered from.
#pragma once

#include <string>
#include <vector>

#include "info/output/report.h"

namespace msxdump::info {

std::string format_report_json(const ImageModel& model);
std::string format_comparison_json(const ComparisonReport& report);
// The last document of a collection's run.
std::string format_tally_json(const CollectionTally& tally);
std::string format_lookup_json(const LookupReport& lookup);
// A file of a collection that could not be read, as a document of its own.
std::string format_unreadable_json(const std::string& path, const std::string& reason);

// "databases":[...],"database_notes":[...], without braces.
std::string databases_json(const SoftwareDatabase& database, const std::vector<std::string>& notes);

// The fields one entry adds to a JSON object, from the leading comma: its database,
// title, grade and mapper.
std::string entry_json_fields(const SoftwareDatabase& database, const RomEntry& rom);

std::string verdict_json(const SoftwareDatabase& database, const DumpVerdict& verdict);

}  // namespace msxdump::info
