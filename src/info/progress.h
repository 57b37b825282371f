// The line that shows how far a run over a collection has come, drawn on standard error
// while it is a terminal: "msxdump-info: 120 of 2000 files, 41.2 files/s". It is written
// over in place, and erased before anything else is printed and at the end, so that it
// never stays among the reports.
#pragma once

#include <cstddef>
#include <string>

namespace msxdump::info {

class ProgressLine {
 public:
  // What to write to show done of total after seconds: the line, drawn over the last;
  // empty when the last was drawn less than a tenth of a second before (the final count
  // is always drawn).
  std::string update(std::size_t done, std::size_t total, double seconds);

  // What to write to erase the line; empty when none is shown.
  std::string erase();

 private:
  std::size_t shown_ = 0;  // the length of the line shown; 0: none
  double drawn_at_ = -1;
};

}  // namespace msxdump::info
