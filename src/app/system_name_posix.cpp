// The system's name from uname: kernel name, release and machine.
#include <sys/utsname.h>

#include "app/system_name.h"

std::string system_name() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}
