// Prints, one a line, every distinct mapper name that msxdump-info gives for the entries
// of a software database, so that a test can hand them all to openMSX in one run.
#include <cstdio>
#include <set>
#include <string>

#include "info/databases/database.h"
#include "info/databases/load.h"
#include "info/judgement/romtype.h"

int main(int argc, char** argv) {
  using namespace msxdump::info;
  if (argc != 2) {
    std::fprintf(stderr, "usage: romtype_names SOFTWAREDB.XML\n");
    return 2;
  }
  SoftwareDatabase database;
  std::string error;
  if (load_software_database(argv[1], database, error) != DatabaseLoad::loaded) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::set<std::string> names;
  for (const auto& rom : database.roms) {
    const std::string name = openmsx_romtype(rom).name;
    if (!name.empty()) names.insert(name);
  }
  for (const auto& name : names) std::printf("%s\n", name.c_str());
  return 0;
}
