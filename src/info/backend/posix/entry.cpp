// The entry of msxdump-info on POSIX: arguments are bytes, taken as the UTF-8 they are.
#include "info/entry.h"

int main(int argc, char** argv) {
  return msxdump::info::info_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
