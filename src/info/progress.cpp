// The progress line: carriage returns and spaces only, which every terminal and the
// Windows console obey, and no escape sequence.
#include "info/progress.h"

#include <cstdio>

namespace msxdump::info {

std::string ProgressLine::update(std::size_t done, std::size_t total, double seconds) {
  if (shown_ != 0 && done < total && seconds - drawn_at_ < 0.1) return {};
  char text[128];
  if (seconds > 0) {
    std::snprintf(text, sizeof text, "msxdump-info: %zu of %zu files, %.1f files/s", done, total,
                  static_cast<double>(done) / seconds);
  } else {
    std::snprintf(text, sizeof text, "msxdump-info: %zu of %zu files", done, total);
  }
  const std::string line(text);
  std::string drawn = "\r" + line;
  if (line.size() < shown_) drawn += std::string(shown_ - line.size(), ' ') + "\r" + line;
  shown_ = line.size();
  drawn_at_ = seconds;
  return drawn;
}

std::string ProgressLine::erase() {
  if (shown_ == 0) return {};
  const std::string erased = "\r" + std::string(shown_, ' ') + "\r";
  shown_ = 0;
  return erased;
}

}  // namespace msxdump::info
