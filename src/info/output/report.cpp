// The model of what msxdump-info reports, judged once for both renderers.
#include "info/output/report.h"

#include <utility>

namespace msxdump::info {

// Builds the records that the renderers read: image_model groups matches into dumps and judges
// them, lookup_report judges each looked-up value, and tally_report counts a finished model. The
// model holds pointers to the report and to elements of its matches, so that list must not change
// while the model is in use. Each dump gets its own verdict, and the image gets one over all
// entries together.
ImageModel image_model(const ImageReport& report) {
  static const SoftwareDatabase kNone;
  ImageModel model;
  model.report = &report;
  model.database = report.database != nullptr ? report.database : &kNone;
  model.searched = !model.database->sources.empty();
  model.data_span = common_data_span(report.banks);
  // The matches of one dump: consecutive matches of one hash, size and place, as
  // identify lists the entries of every database for one window.
  std::vector<const RomEntry*> all;
  for (const auto& match : report.matches) {
    const Match* first = model.dumps.empty() ? nullptr : model.dumps.back().matches.front();
    if (first == nullptr || first->hash != match.hash || first->size != match.size || first->offsets != match.offsets) {
      model.dumps.emplace_back();
    }
    model.dumps.back().matches.push_back(&match);
    model.dumps.back().entries.push_back(match.rom);
    all.push_back(match.rom);
  }
  for (auto& dump : model.dumps) dump.verdict = judge(dump.entries);
  if (!all.empty()) model.verdict = judge(all);
  return model;
}

LookupReport lookup_report(const SoftwareDatabase& database, const std::vector<std::string>& notes,
                           std::vector<LookedUp> values) {
  for (auto& value : values) {
    if (!value.entries.empty()) value.verdict = judge(value.entries);
  }
  return {&database, notes, std::move(values)};
}

void tally_report(const ImageModel& model, CollectionTally& tally) {
  ++tally.files;
  if (!model.verdict) {
    // The conditional yields the counter itself, not a copy, so the increment lands in the tally.
    ++(model.report->not_rom ? tally.not_rom : tally.unknown);
    return;
  }
  switch (model.verdict->best.grade) {
    case Grade::good: ++tally.good; break;
    case Grade::alternative: ++tally.alternative; break;
    case Grade::modified: ++tally.modified; break;
    case Grade::bad: ++tally.bad; break;
  }
}

std::string source_label(const DatabaseSource& source) {
  // An empty entry of the source's kind, beside a database holding just that source, lets
  // database_label word this name as it does for real entries.
  RomEntry probe;
  probe.database = source.kind;
  SoftwareDatabase one;
  one.sources.push_back(source);
  return database_label(one, probe);
}

}  // namespace msxdump::info
