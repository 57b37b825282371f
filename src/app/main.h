// The program msxdump once its arguments are UTF-8 (argv[0] is the program's name);
// returns the exit status. The build's entry (main_posix.cpp or main_win32.cpp) calls it.
#pragma once

int dump_main(int argc, const char* const* argv);
