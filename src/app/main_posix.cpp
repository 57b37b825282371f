// The entry of msxdump on POSIX: arguments are bytes, taken as the UTF-8 they are.
#include "app/main.h"

int main(int argc, char** argv) { return dump_main(argc, argv); }
