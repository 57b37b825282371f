// The run as the --report file records it: what a dump run read, from what, how long it
// took, what it retried and what the image hashes to. The document itself, its fields
// and its format, is report/run_report.h.
#pragma once

#include <chrono>
#include <span>
#include <string>

#include "app/bank_record.h"
#include "app/image_digest.h"
#include "app/image_sense.h"
#include "app/save_image.h"
#include "platform/api.h"
#include "report/run_report.h"

struct RunRecord {
  std::chrono::system_clock::time_point start_time;
  double duration_seconds = 0;  // from the start to the report
  double read_seconds = 0;      // from the first bank's selection to the last bank's read
  bool verify = false;
  bool device_found = false;
  std::string current_folder;  // where the run was started; relative names start there
  char drive = 0;
  std::string label;
  std::string firmware;
  std::span<const BankRecord> banks;   // empty when no bank was read
  int failed_banks = 0;
  ContentFinding finding;              // of the image as a whole
  const SavedImage* image = nullptr;   // none when no image was made
  std::string image_full_path;         // the image's path from the root; empty: nowhere
  ImageDigest digest;                  // only of an image that is somewhere (a path)
  int exit_status = 0;
  std::string exit_meaning;
};

msxdump::report::RunReport report_document(const RunRecord& run);
std::string format_run_report(const RunRecord& run);

// Writes the report whole or not at all (an earlier file stays as it was); false when
// it could not be written, with the system's error in *error when it is given.
bool write_run_report(const std::string& path, const RunRecord& report, DWORD* error = nullptr);
