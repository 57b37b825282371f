// What the run learnt, as the report document describes it (report/run_report.h), and
// the report's writing.
#include "app/run_record.h"

#include "app/system_name.h"
#include "host/staged_file.h"
#include "report/run_report.h"

namespace {

// Supplies the words of the report's result field; the return after the switch covers a value that
// matches no enumerator.
const char* result_name(BankResult result) {
  switch (result) {
    case BankResult::not_read: return "not read";
    case BankResult::read: return "read";
    case BankResult::verified: return "verified";
    case BankResult::unstable: return "unstable";
    case BankResult::unsettled: return "unsettled";
    case BankResult::went_blank: return "went blank";
    case BankResult::untrusted: return "untrusted";
    case BankResult::read_once: return "read once";
  }
  return "not read";
}

// The accepted flag comes from bank_failed, the same test that count_failed_banks applies, and not
// from the result's words.
msxdump::report::Bank bank_entry(std::uint32_t index, const BankRecord& record) {
  msxdump::report::Bank bank;
  bank.index = index;
  bank.reads = record.reads;
  bank.result = result_name(record.result);
  bank.accepted = !bank_failed(record);
  bank.differing_bytes = record.differences.bytes;
  // The count comes from a field of its own, not from the length of the list filled below, so the
  // two need not match.
  bank.differing_range_count = static_cast<std::uint32_t>(record.differences.ranges);
  for (const auto& range : record.differences.first) {
    bank.differing_ranges.push_back({static_cast<std::uint32_t>(range.offset), static_cast<std::uint32_t>(range.length)});
  }
  bank.stuck_lines = record.stuck;
  return bank;
}

}  // namespace

// The cwd, device, read, finding and image parts stay unset unless the run holds something for
// them; the other fields are filled for every run.
msxdump::report::RunReport report_document(const RunRecord& run) {
  namespace report = msxdump::report;
  report::RunReport document;
  document.version = MSXDUMP_VERSION;
  document.os = system_name();
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(run.start_time.time_since_epoch());
  document.start_time = report::utc_text(since_epoch.count());
  document.duration_seconds = run.duration_seconds;
  document.verify = run.verify;
  if (!run.current_folder.empty()) document.cwd = run.current_folder;
  if (run.device_found) document.device = report::Device{run.drive, run.label, run.firmware};
  if (!run.banks.empty()) {
    report::Read& read = document.read.emplace();
    // read_bank adds to record.bytes at each call, so a bank read whole twice counts as 2 *
    // kBankSize and the sum can exceed the image's size.
    for (const BankRecord& record : run.banks) read.bytes += record.bytes;
    read.seconds = run.read_seconds;
    read.failed_banks = run.failed_banks;
    for (std::uint32_t bank = 0; bank < run.banks.size(); ++bank) document.banks.push_back(bank_entry(bank, run.banks[bank]));
  }
  if (run.finding.sign != ContentSign::none) {
    report::Finding& finding = document.finding.emplace();
    finding.sign = content_sign_name(run.finding.sign);
    // Only a stopped finding carries a bank number; for other signs the field stays unset.
    if (run.finding.sign == ContentSign::stopped) finding.bank = static_cast<std::uint32_t>(run.finding.bank);
    finding.text = content_sign_text(run.finding);
  }
  if (run.image != nullptr) {
    report::Image& image = document.image.emplace();
    // The path shown depends on image_full_path, while the checksums below depend on the saved
    // image's own path.
    if (!run.image_full_path.empty()) image.path = run.image_full_path;
    image.saved = run.image->saved;
    // main records an image only with its banks.
    image.size = static_cast<std::uint32_t>(run.banks.size() * kBankSize);
    // No checksums for an image that is nowhere.
    if (!run.image->path.empty()) {
      image.crc32 = run.digest.crc32;
      // An empty sha1 leaves its field unset while the crc32 is still recorded.
      if (!run.digest.sha1.empty()) image.sha1 = run.digest.sha1;
    }
  }
  document.exit = {run.exit_status, run.exit_meaning};
  return document;
}

std::string format_run_report(const RunRecord& run) { return msxdump::report::format_run_report(report_document(run)); }

// The whole text is formed in memory before the file is touched, and the result is true only when
// replace_whole_file returns the full length.
bool write_run_report(const std::string& path, const RunRecord& report, DWORD* error) {
  const std::string json = format_run_report(report);
  const auto length = static_cast<std::uint32_t>(json.size());
  return replace_whole_file(path.c_str(), reinterpret_cast<const std::uint8_t*>(json.data()), length, error) ==
         length;
}
