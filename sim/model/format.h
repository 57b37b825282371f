// printf-style formatting into a std::string, for event log lines.
#pragma once

#include <string>

namespace msxsim {

[[gnu::format(printf, 1, 2)]] std::string format_line(const char* format, ...);

}  // namespace msxsim
