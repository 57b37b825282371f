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

#include "app/command_line.h"
#include "app/console_io.h"
#include "app/dump.h"
#include "app/exit_status.h"
#include "app/find_device.h"
#include "app/image_digest.h"
#include "app/image_sense.h"
#include "app/main.h"
#include "app/run_report.h"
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
std::string report_place_problem(const std::string& path, const RunReport& report) {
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
int finish(const Options& options, RunReport& report, Clock::time_point started, ExitDecision end) {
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

// At the end of a run that found no device to dump. At a console opened for this run
// alone (a double-click) nothing else would tell the person at it why the window stays;
// standard output keeps its lines as they always were.
void explain_the_wait(bool no_wait) {
  if (!no_wait && console_is_own()) complain("Press any key to close this window.\n");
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
    if (console_is_own()) {
      say("press any key to exit.\n");
      wait_for_one_key();
    }
    return status;
  }

  RunReport report;
  report.start_time = std::chrono::system_clock::now();
  report.verify = options.verify;
  report.current_folder = current_folder();
  const Clock::time_point started = Clock::now();

  say("start dump.\n");
  const DeviceSearch search = take_dump_device(options.drive != 0 ? options.drive : g_drive_letter);
  if (search == DeviceSearch::all_in_use || search == DeviceSearch::not_found) {
    const int status = finish(options, report, started, exit_without_device(search == DeviceSearch::all_in_use));
    explain_the_wait(options.no_wait);
    wait_for_key(options.no_wait);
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
  // which a run without --verify never touches and so never pays for.
  static SpareReads spare_reads;
  CommandTally commands;
  const bool began = commands.note(send_dump_begin()) == kSectorSize;
  BankRecords banks{};
  const Clock::time_point reads_began = Clock::now();
  read_all_banks(began, options.verify, banks, commands, spare_reads);
  report.read_seconds = seconds_since(reads_began);
  const std::span<const std::uint8_t> whole(g_dump_image, kImageSize);
  report.finding = find_content_sign(whole, banks);
  if (options.verify) judge_banks(whole, report.finding, banks);
  const int failed_banks = count_failed_banks(banks);
  report.failed_banks = failed_banks;
  if (options.verify) say_bank_findings(banks, report.finding);

  int unread_banks = 0;
  for (const BankRecord& bank : banks) unread_banks += bank_unread(bank) ? 1 : 0;
  // A run that read nothing has no bank to report, and no image.
  if (unread_banks < static_cast<int>(kBankCount)) report.banks = &banks;
  const SavedImage image = save_image(failed_banks, unread_banks, options.output);
  if (failed_banks > 0) say("Dump incomplete: %d of 32 banks failed.\n", failed_banks);
  if (commands.every_refused()) say("The device refused the commands (write-protected?)\n");
  // A plain run says what it did before, and this one line more.
  if (!options.verify && report.finding.sign != ContentSign::none) {
    say("Warning: %s\n", content_sign_text(report.finding).c_str());
  }
  // Only an image that is somewhere has checksums to give.
  const bool kept = !image.path.empty();
  if (kept && (options.verify || !options.report.empty())) report.digest = digest_image();
  if (options.verify) say_verify_summary(banks, kept ? &report.digest : nullptr, image.path);
  if (report.banks != nullptr) report.image = &image;
  if (kept) report.image_full_path = full_path_name(image.path);

  const int status =
      finish(options, report, started, exit_after_dump(failed_banks, report.banks != nullptr, image.saved));

  if (!options.no_wait) say("press any key to exit.\n");
  wait_for_key(options.no_wait);
  return status;
}
