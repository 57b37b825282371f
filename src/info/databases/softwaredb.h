// openMSX's software database (softwaredb.xml).
//
// The file holds <software> entries (title, system, company, year, country, genmsxid)
// and, for each, one or more <dump> elements: an optional <original value="true|false">
// whose text says who vouches for it, and a <rom> (plain ROM, optional <type> and
// <start>) or <megarom> (mapper in <type>) with its <hash> and <remark>. Reading is
// lenient: unknown elements are skipped, fields may come in any order, and a dump without
// a well-formed SHA-1 is left out.
#pragma once

#include <string>
#include <string_view>

#include "info/databases/database.h"

namespace msxdump::info {

// Reads the XML text of a database. False with a one-line reason when it is not XML.
bool parse_software_database(std::string_view xml, SoftwareDatabase& database, std::string& error);

}  // namespace msxdump::info
