// msxdump: finds the dump device, reads the cartridge in 32 banks of 64 KiB and saves
// the 2 MiB image as msx_dump.rom in the current folder (or where --output says).
//
// An incomplete image is still saved, so that what could be read is kept, but it is
// never reported as a good dump (exit_status.h gives the statuses), and it never
// replaces an earlier msx_dump.rom (save_image.h).
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/console_io.h"
#include "app/command_timing.h"
#include "app/dump.h"
#include "app/exit_status.h"
#include "app/find_device.h"
#include "app/identify_image.h"
#include "app/image_digest.h"
#include "app/image_sense.h"
#include "app/interrupted_reads.h"
#include "app/main.h"
#include "app/path_names.h"
#include "app/run_record.h"
#include "app/save_image.h"
#include "app/verify_lines.h"
#include "device/command_sector.h"
#include "device/drive.h"
#include "device/dump_commands.h"
#include "host/program_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Why the report may not go to its name now: its name was checked before the dump, but
// a file may have appeared there since, or the image may have taken it.
std::string report_place_problem(const std::string& path, const RunRecord& report) {
  if (report.image != nullptr) {
    for (const std::string& image : {report.image->path, report.image->earlier}) {
      if (!image.empty() && same_output_file(path, image)) return "an image is kept there now";
    }
  }
  // Only a device that was found has a drive: a search that found none leaves the last
  // letter it probed behind.
  return report_name_problem(path, report.device_found ? report.drive : 0);
}

// Writes the report when one was asked for. A report that cannot be written fails the
// run, so that a script never takes a missing report for a good dump.
int finish(const Options& options, RunRecord& report, Clock::time_point started, ExitDecision end) {
  const int status = end.status;
  if (options.report.empty()) return status;
  report.exit_status = status;
  report.exit_meaning = std::move(end.meaning);
  report.duration_seconds = seconds_since(started);
  std::string reason = report_place_problem(options.report, report);
  DWORD error = ERROR_SUCCESS;
  if (reason.empty()) {
    if (write_run_report(options.report, report, &error)) return status;
    reason = plain_reason(error);
  }
  complain("msxdump: the report could not be written to \"%s\": %s.\n", shown_text(options.report).c_str(),
           shown_text(reason).c_str());
  return kExitFailed;
}

// The line on standard error that tells a person at the terminal why the run stands
// still: after "Can not open dump device." standard output has no prompt, and a prompt
// sent into a redirected standard output is not seen. Standard output keeps its lines as
// they always were. A console opened for this run alone (a double-click) closes with it.
const char* wait_notice(bool prompt_on_output) {
  if (console_is_own()) return "Press any key to close this window.\n";
  if (prompt_on_output && output_is_console()) return nullptr;
  return "msxdump is waiting: press any key to exit.\n";
}

// The image's verdict at the end of the run. --identify asks for it and says why when
// there is none; --verify gives it where msxdump-info and a database are at hand, and is
// otherwise silent. Either way the run's exit status is already decided.
void say_identification(const std::string& image, const Options& options) {
  const bool asked = options.identify;
  const ImageVerdict verdict = identify_image(image, options.dats);
  const bool found = verdict.outcome == ImageVerdict::Outcome::known || verdict.outcome == ImageVerdict::Outcome::unknown;
  if (!asked && !found) return;
  if (verdict.outcome == ImageVerdict::Outcome::failed) {
    complain("%s", identification_problem(verdict, image).c_str());
  } else {
    say("%s", image_verdict_text(verdict).c_str());
  }
}

}  // namespace

int dump_main(int argc, const char* const* argv) {
  turn_off_error_dialogs();
  Options options = parse_options(argc, argv);
  if (options.action == Action::dump) {
    // Every name the run may write is checked before any drive is looked at.
    options.problem = check_output_names(options.output, options.report, options.drive);
    if (!options.problem.empty()) {
      options.problem = shown_text(options.problem);
      options.action = Action::refuse;
      options.usage_hint = false;
    }
  }
  if (options.action == Action::list) return list_drives(options.drive);
  if (options.action != Action::dump) {
    const int status = answer_without_dump(options);
    // A file dropped on the program opens a console that would close before the
    // refusal could be read.
    if (console_is_own()) wait_for_one_key("press any key to exit.\n");
    return status;
  }

  RunRecord report;
  report.start_time = std::chrono::system_clock::now();
  report.verify = options.verify;
  report.current_folder = current_folder();
  const Clock::time_point started = Clock::now();

  say("start dump.\n");
  const DeviceSearch search = take_dump_device(options.drive != 0 ? options.drive : g_drive_letter);
  if (search == DeviceSearch::all_in_use || search == DeviceSearch::not_found) {
    const int status = finish(options, report, started, exit_without_device(search == DeviceSearch::all_in_use));
    wait_for_key(options.no_wait, wait_notice(false));
    return status;
  }
  // Now that the device's drive is known, no name may lead onto it: checked again
  // before the first command.
  if (const std::string problem = check_output_names(options.output, options.report, g_drive_letter);
      !problem.empty()) {
    complain("msxdump: %s.\n", shown_text(problem).c_str());
    wait_for_key(options.no_wait);
    return kExitFailed;
  }
  report.device_found = true;
  report.drive = g_drive_letter;
  report.label = g_volume_label;
  report.firmware = reinterpret_cast<const char*>(g_firmware_id);

  say("--Device information--\n");
  say("Driver label: %s\n", shown_text(report.label).c_str());
  say("Device firmware: %s\n", shown_text(report.firmware).c_str());
  say("\r\n");

  // The spare reads of --verify are 448 KiB, too many for the stack: static storage,
  // which a run without --verify never touches and so never pays for. So is the copy
  // that an interrupt during the reads saves, untouched unless one comes.
  static SpareReads spare_reads;
  alignas(4096) static std::uint8_t interrupted_copy[kImageSize];
  CommandTally commands;
  // The dump's extent: the device's image and a record per bank, made here once and
  // handed down, so that no other stage knows the device's bank count.
  static_assert(verify_can_vouch(kBankCount), "--verify's order keeps its promises for the device's bank count");
  std::vector<BankRecord> banks(kBankCount);
  const DumpImage dump{std::span<std::uint8_t>(g_dump_image, kImageSize), banks};
  // --verify first asks whether the device acts on each command before the next read; a
  // device that does not is named, and nothing more is sent to it (command_timing.h).
  const TimingFinding probe = options.verify ? probe_command_timing(commands) : TimingFinding{};
  const Clock::time_point reads_began = Clock::now();
  if (timing_fails(probe)) {
    say("%s\n", timing_text(probe).c_str());
  } else {
    const bool began = commands.note(send_dump_begin()) == kSectorSize;
    ReadsInProgress progress(dump, interrupted_copy, options.output, options.verify);
    read_all_banks(began, options.verify, dump, commands, spare_reads, progress);
  }
  report.read_seconds = seconds_since(reads_began);
  report.finding = find_content_sign(dump.bytes, banks);
  if (options.verify) judge_banks(dump.bytes, report.finding, banks);
  const int failed_banks = count_failed_banks(banks);
  report.failed_banks = failed_banks;
  if (options.verify) say_bank_findings(banks, report.finding);

  int unread_banks = 0;
  for (const BankRecord& bank : banks) unread_banks += bank_unread(bank) ? 1 : 0;
  // A run that read nothing has no bank to report, and no image.
  if (unread_banks < static_cast<int>(dump.bank_count())) report.banks = banks;
  const SavedImage image = save_image(failed_banks, unread_banks, options.output, dump.bytes);
  if (failed_banks > 0) {
    say("Dump incomplete: %d of %u banks failed.\n", failed_banks, static_cast<unsigned>(dump.bank_count()));
  }
  if (commands.every_refused()) say("The device refused the commands (write-protected?)\n");
  // A plain run says what it did before, and this one line more.
  if (!options.verify && report.finding.sign != ContentSign::none) {
    say("Warning: %s\n", content_sign_text(report.finding).c_str());
  }
  // Only an image that is somewhere has checksums to give.
  const bool kept = !image.path.empty();
  if (kept && (options.verify || !options.report.empty())) report.digest = digest_image(dump.bytes);
  if (options.verify) say_verify_summary(banks, kept ? &report.digest : nullptr, image.path);
  if (!report.banks.empty()) report.image = &image;
  if (kept) report.image_full_path = full_path_name(image.path);

  const int status =
      finish(options, report, started,
             timing_fails(probe) ? exit_after_late_device()
                                 : exit_after_dump(failed_banks, dump.bank_count(), !report.banks.empty(), image.saved));

  if (kept && (options.identify || options.verify)) say_identification(image.path, options);

  if (!options.no_wait) say("press any key to exit.\n");
  wait_for_key(options.no_wait, wait_notice(true));
  return status;
}
