// The --report file: one JSON document on what a dump run read, from what, with which
// tool, how long it took, what it retried and what the image hashes to. docs/report.md
// lists its fields.
#pragma once

#include <chrono>
#include <string>

#include "app/bank_record.h"
#include "app/image_digest.h"
#include "app/save_image.h"
#include "platform/api.h"

struct RunReport {
  std::chrono::system_clock::time_point start_time;
  double duration_seconds = 0;  // from the start to the report
  double read_seconds = 0;      // from the first bank's selection to the last bank's read
  bool verify = false;
  bool device_found = false;
  std::string current_folder;  // where the run was started; relative names start there
  char drive = 0;
  std::string label;
  std::string firmware;
  const BankRecords* banks = nullptr;  // none before any bank was read
  int failed_banks = 0;
  const SavedImage* image = nullptr;   // none when no image was made
  std::string image_full_path;         // the image's path from the root; empty: nowhere
  ImageDigest digest;
  int exit_status = 0;
  std::string exit_meaning;
};

std::string format_run_report(const RunReport& report);

// Writes the report whole or not at all (an earlier file stays as it was); false when
// it could not be written, with the system's error in *error when it is given.
bool write_run_report(const std::string& path, const RunReport& report, DWORD* error = nullptr);
