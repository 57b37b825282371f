// openMSX's software database (softwaredb.xml): known MSX ROM dumps by SHA-1 with title,
// company, year and mapper type, and whether the dump is a verified original.
//
// The file holds <software> entries (title, system, company, year, country, genmsxid)
// and, for each, one or more <dump> elements: an optional <original value="true|false">
// whose text says who vouches for it, and a <rom> (plain ROM, optional <type> and
// <start>) or <megarom> (mapper in <type>) with its <hash> and <remark>. Reading is
// lenient: unknown elements are skipped, fields may come in any order, and a dump without
// a well-formed SHA-1 is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "info/sha1.h"

namespace msxdump::info {

enum class Originality { unknown, original, not_original };

struct RomEntry {
  Sha1Digest hash{};
  std::string title;
  std::string company;
  std::string year;
  std::string system;
  std::string country;
  std::string kind;    // "rom" or "megarom"
  std::string mapper;  // the <type> text; empty for a plain ROM that names none
  std::string start;   // the <start> text, such as "0x4000"
  Originality original = Originality::unknown;
  std::string original_note;  // who vouches, or why not: "GoodMSX", "Bad", "Translated"...
  std::string remark;
};

struct SoftwareDatabase {
  std::vector<RomEntry> roms;  // sorted by hash
  std::uint32_t skipped = 0;   // dumps without a usable SHA-1
};

// Reads the XML text of a database. False with a one-line reason when it is not XML.
bool parse_software_database(std::string_view xml, SoftwareDatabase& database, std::string& error);

// Every entry with this hash (one dump may be listed under more than one title).
std::vector<const RomEntry*> find_roms(const SoftwareDatabase& database, const Sha1Digest& hash);

enum class DatabaseLoad { loaded, missing, broken };

// Loads the database from a file. When it is missing (cannot be opened) or broken,
// error holds a one-line message naming the file.
DatabaseLoad load_software_database(const std::string& path, SoftwareDatabase& database,
                                    std::string& error);

}  // namespace msxdump::info
