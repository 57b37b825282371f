// Event log lines: in memory, and appended to the log file when one is open.
#include "model/event_log.h"

namespace msxsim {

bool EventLog::open_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return false;
  file_.reset(file);
  return true;
}

void EventLog::add(std::string line) {
  if (file_) {
    std::fputs(line.c_str(), file_.get());
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace msxsim
