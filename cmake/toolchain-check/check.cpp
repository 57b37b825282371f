// Calls one function of each library, so that the link needs every one of them.
#include <gcrypt.h>

#include <iostream>
#include <span>
#include <string>

#ifdef MSXDUMP_CHECK_POSIX_LIBRARIES
#define FUSE_USE_VERSION 31
#include <archive.h>
#include <expat.h>
#include <fuse.h>
#endif

int main() {
  std::string versions = gcry_check_version(nullptr);
#ifdef MSXDUMP_CHECK_POSIX_LIBRARIES
  versions += std::string(" ") + XML_ExpatVersion() + " " + archive_version_string() + " fuse " + std::to_string(fuse_version());
#endif
  const char bytes[] = "msxdump";
  std::cout << versions << ' ' << std::span(bytes).size() << '\n';
  return 0;
}
