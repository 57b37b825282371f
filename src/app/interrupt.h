// Interrupts during the save: Ctrl+C, a closed console window, or on Linux and macOS
// SIGINT, SIGHUP and SIGTERM.
#pragma once

#include <string>

// While it lives, an interrupt removes the staged image (host/staged_file.h), prints one
// line saying that `name` is as it was, and ends the run with exit status 2. An interrupt
// that finds nothing staged (the image already at its name) takes its default course.
class InterruptGuard {
 public:
  explicit InterruptGuard(const std::string& name);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  std::string shown_name_;  // as the interrupt's line shows it
};
