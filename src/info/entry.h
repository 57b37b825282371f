// The program msxdump-info once its arguments are UTF-8 (without the program's name);
// returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace msxdump::info {

int info_main(const std::vector<std::string>& arguments);

}  // namespace msxdump::info
