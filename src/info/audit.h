// What a collection holds of each DAT given, and what it lacks: every entry of each DAT
// found in some file (and where), every entry found in none, and the files that are
// copies of one another. The missing entries can be written as a Logiqx DAT of their
// own (a fixdat) for a collection manager to hunt them down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/sha1.h"
#include "info/databases/database.h"

namespace msxdump::info {

// What the run found in one file that it read (an archive's member is a file).
struct FileFinding {
  std::string path;
  std::uint32_t size = 0;
  Sha1Digest sha1{};
  struct Found {
    const RomEntry* rom = nullptr;
    std::uint32_t offset = 0;  // where the ROM starts in the file
    std::uint32_t size = 0;    // the ROM's size
  };
  std::vector<Found> found;
};

struct AuditEntry {
  const RomEntry* rom = nullptr;
  std::vector<std::string> where;  // "dumps/a.rom", "dumps/b.rom at 0x004000"; empty: missing
};

struct DatAudit {
  std::uint32_t source = 0;  // in SoftwareDatabase::sources
  std::vector<AuditEntry> entries;  // in the DAT's order (by game, then hash)
  std::uint32_t held = 0;
};

struct AuditReport {
  std::vector<DatAudit> dats;
  std::vector<std::vector<std::string>> duplicates;  // files of one content, each group in the run's order
};

// Every DAT source of the database, held against the files.
AuditReport audit_collection(const SoftwareDatabase& database, const std::vector<FileFinding>& files);

std::string format_audit_text(const SoftwareDatabase& database, const AuditReport& audit);
// One JSON document on one line.
std::string format_audit_json(const SoftwareDatabase& database, const AuditReport& audit);

// The missing entries of every DAT as one Logiqx XML DAT, each game with its missing ROMs.
std::string fixdat_xml(const SoftwareDatabase& database, const AuditReport& audit);

// How many entries the audit finds missing.
std::uint32_t missing_count(const AuditReport& audit);

}  // namespace msxdump::info
