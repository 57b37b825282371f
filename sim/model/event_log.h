// The simulated device's event log: one line per event, kept in memory for in-process
// tests and, when a file is given, appended to it and flushed line by line so that a
// harness can read it while the device runs or after it was killed.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msxsim {

class EventLog {
 public:
  // Opens (creating if needed) the file that every later line is appended to.
  bool open_file(const std::string& path);

  // A long-running device may stop keeping lines in memory; the file still gets them.
  void keep_in_memory(bool keep) { keep_ = keep; }

  void add(std::string line);
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool keep_ = true;
  std::vector<std::string> lines_;
};

}  // namespace msxsim
