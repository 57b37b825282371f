// The audit of a collection against its DATs, and the fixdat of what it lacks.
#include "info/audit.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "info/output/report.h"
#include "host/shown_text.h"
#include "report/json.h"

namespace msxdump::info {

namespace {

// The path stands alone only when the ROM fills the whole file. A 16 KiB ROM at the start of a 32
// KiB file still gets its offset, as "b.rom at 0x000000", which tells the two cases apart.
std::string where_text(const FileFinding& file, const FileFinding::Found& found) {
  if (found.offset == 0 && found.size == file.size) return file.path;
  char at[32];
  std::snprintf(at, sizeof at, " at 0x%06X", found.offset);
  return file.path + at;
}

std::string entry_label(const RomEntry& rom) {
  return rom.file_name.empty() ? rom.title.str() : rom.title + " (" + rom.file_name + ")";
}

// Text for an XML attribute or element: the five special characters as entities, and
// what XML 1.0 cannot hold (control characters, bytes that are not UTF-8) as '?'.
std::string xml_text(std::string_view text) {
  std::string out;
  // Each turn takes one character off the front: length is the number of bytes used up, 1 unless a
  // longer UTF-8 sequence is copied whole.
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // A tab is kept, but a line feed or carriage return becomes '?' too, so a name cannot
        // break the line it is written on.
        if (byte < 0x20 && byte != '\t') {
          out += '?';
        } else if (byte == 0x7F) {
          out += '?';
        } else if (byte < 0x80) {
          out += static_cast<char>(byte);
        } else {
          length = utf8_sequence_length(text);
          // A length of 0 would remove nothing and loop for ever, so the bad byte is stepped over
          // alone, and the bytes after it are tried afresh.
          if (length == 0) {
            out += '?';
            length = 1;
          } else {
            out.append(text.substr(0, length));
          }
        }
    }
    text.remove_prefix(length);
  }
  return out;
}

// Zeros pad it to eight lower-case digits: 0x1A2B gives "00001a2b".
std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace

// Entries are matched by address, so each found.rom must point into the roms of this same
// database; a pointer into a copy of it would count as missing. The report keeps such pointers as
// well, so the database must outlive it with its roms unmoved.
AuditReport audit_collection(const SoftwareDatabase& database, const std::vector<FileFinding>& files) {
  AuditReport audit;
  std::map<const RomEntry*, std::vector<std::string>> where;
  for (const auto& file : files) {
    for (const auto& found : file.found) {
      std::vector<std::string>& places = where[found.rom];
      const std::string place = where_text(file, found);
      // The same ROM reported twice at one place is listed once; at two offsets of one file it is
      // listed twice.
      if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
  }
  for (std::uint32_t source = 0; source < database.sources.size(); ++source) {
    // Sources of other kinds are passed over, so a place in audit.dats is not a place in
    // database.sources; dat.source keeps the latter.
    if (database.sources[source].kind != DatabaseKind::dat) continue;
    DatAudit dat;
    dat.source = source;
    for (const auto& rom : database.roms) {
      if (rom.database != DatabaseKind::dat || rom.source != source) continue;
      const auto found = where.find(&rom);
      dat.entries.push_back({&rom, found != where.end() ? found->second : std::vector<std::string>{}});
      // Counts entries, not copies: a ROM found in three files adds one.
      if (found != where.end()) ++dat.held;
    }
    // Sorting by game name first puts the ROMs of a game side by side, which fixdat_xml needs to
    // write each game once. Entries alike in both names keep the database's order.
    std::stable_sort(dat.entries.begin(), dat.entries.end(), [](const AuditEntry& a, const AuditEntry& b) {
      return std::pair(a.rom->list_name.view(), a.rom->file_name.view()) <
             std::pair(b.rom->list_name.view(), b.rom->file_name.view());
    });
    audit.dats.push_back(std::move(dat));
  }
  // Copies: the same size and SHA-1, in the order the files were reported.
  std::map<std::pair<std::uint32_t, Sha1Digest>, std::size_t> group_of;
  std::vector<std::vector<std::string>> groups;
  for (const auto& file : files) {
    // A content seen for the first time gets the index its group is about to take. Files with
    // contents A, B, A get indexes 0, 1, 0, so group 0 holds the first and third, and group 1,
    // with one file, is left out below.
    const auto [at, added] = group_of.try_emplace({file.size, file.sha1}, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(file.path);
  }
  for (auto& group : groups) {
    if (group.size() > 1) audit.duplicates.push_back(std::move(group));
  }
  return audit;
}

std::uint32_t missing_count(const AuditReport& audit) {
  std::uint32_t missing = 0;
  // held never exceeds the number of entries, since it grows only beside an entry added, so the
  // subtraction cannot wrap.
  for (const auto& dat : audit.dats) missing += static_cast<std::uint32_t>(dat.entries.size()) - dat.held;
  return missing;
}

std::string format_audit_text(const SoftwareDatabase& database, const AuditReport& audit) {
  std::string text;
  for (const auto& dat : audit.dats) {
    const DatabaseSource& source = database.sources[dat.source];
    const auto count = static_cast<std::uint32_t>(dat.entries.size());
    text += "\nAudit     " + shown_text(source_label(source)) + " (" + shown_text(source.path) +
            "): " + std::to_string(count) + (count == 1 ? " entry, " : " entries, ") + std::to_string(dat.held) +
            " held, " + std::to_string(count - dat.held) + " missing\n";
    // Two passes over the same entries put all that are held before the first that is missing.
    for (const auto& entry : dat.entries) {
      if (entry.where.empty()) continue;
      text += "  Held      " + shown_text(entry_label(*entry.rom)) + "\n";
      for (const auto& place : entry.where) text += "    in      " + shown_text(place) + "\n";
    }
    for (const auto& entry : dat.entries) {
      if (entry.where.empty()) text += "  Missing   " + shown_text(entry_label(*entry.rom)) + "\n";
    }
  }
  if (!audit.duplicates.empty()) {
    text += "\nDuplicates: " + std::to_string(audit.duplicates.size()) +
            (audit.duplicates.size() == 1 ? " set of files with the same content\n"
                                          : " sets of files with the same content\n");
    for (const auto& group : audit.duplicates) {
      text += "  Same      " + shown_text(group.front()) + "\n";
      // Starts at 1 because the first path is already on the "Same" line.
      for (std::size_t i = 1; i < group.size(); ++i) text += "    as      " + shown_text(group[i]) + "\n";
    }
  }
  return text;
}

std::string format_audit_json(const SoftwareDatabase& database, const AuditReport& audit) {
  std::string json = "{\"audit\":[";
  for (std::size_t d = 0; d < audit.dats.size(); ++d) {
    const DatAudit& dat = audit.dats[d];
    const DatabaseSource& source = database.sources[dat.source];
    std::string held, missing;
    for (const auto& entry : dat.entries) {
      const RomEntry& rom = *entry.rom;
      // The object is left open on purpose: a missing entry closes it at once, while a held one
      // first adds its "in" list. A hash the DAT does not give is null, not zeros.
      const std::string fields = "{\"game\":" + json_string(rom.list_name) + ",\"rom\":" + json_string(rom.file_name) +
                                 ",\"size\":" + std::to_string(rom.size) + ",\"crc32\":" +
                                 (rom.has_crc32 ? json_string(hex32(rom.crc32)) : std::string("null")) +
                                 ",\"sha1\":" +
                                 (rom.has_sha1 ? json_string(sha1_to_hex(rom.hash)) : std::string("null"));
      if (entry.where.empty()) {
        missing += std::string(missing.empty() ? "" : ",") + fields + "}";
        continue;
      }
      std::string places;
      for (const auto& place : entry.where) places += std::string(places.empty() ? "" : ",") + json_string(place);
      held += std::string(held.empty() ? "" : ",") + fields + ",\"in\":[" + places + "]}";
    }
    json += std::string(d ? "," : "") + "{\"database\":" + json_string(source_label(source)) +
            ",\"path\":" + json_string(source.path) + ",\"held\":[" + held + "],\"missing\":[" + missing + "]}";
  }
  json += "],\"duplicates\":[";
  for (std::size_t g = 0; g < audit.duplicates.size(); ++g) {
    std::string group;
    for (const auto& path : audit.duplicates[g]) group += std::string(group.empty() ? "" : ",") + json_string(path);
    json += std::string(g ? "," : "") + "[" + group + "]";
  }
  return json + "]}\n";
}

std::string fixdat_xml(const SoftwareDatabase& database, const AuditReport& audit) {
  std::string names;
  for (const auto& dat : audit.dats) {
    // Joined raw and escaped once in the header below; escaping here as well would turn "&" into
    // "&amp;amp;".
    names += std::string(names.empty() ? "" : ", ") + database.sources[dat.source].name;
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>" + xml_text("fixdat of " + names) + "</name>\n"
      "\t\t<description>" + xml_text("What the collection lacks of " + names) + "</description>\n"
      "\t</header>\n";
  for (const auto& dat : audit.dats) {
    // The entries are in order of their game: each game once, with its missing ROMs.
    const Text* game = nullptr;
    for (const auto& entry : dat.entries) {
      if (!entry.where.empty()) continue;
      const RomEntry& rom = *entry.rom;
      // A new game closes the one before it. With missing ROMs a/1, a/2 and b/1, "a" opens once
      // and takes two, then closes as "b" opens.
      if (game == nullptr || *game != rom.list_name) {
        if (game != nullptr) xml += "\t</game>\n";
        game = &rom.list_name;
        // The description is the title of the game's first missing ROM.
        xml += "\t<game name=\"" + xml_text(rom.list_name) + "\">\n\t\t<description>" + xml_text(rom.title) +
               "</description>\n";
      }
      xml += "\t\t<rom name=\"" + xml_text(rom.file_name.empty() ? rom.list_name + ".rom" : rom.file_name.str()) +
             "\" size=\"" + std::to_string(rom.size) + "\"";
      // An unknown hash is left out altogether, so that no made-up value is matched against.
      if (rom.has_crc32) xml += " crc=\"" + hex32(rom.crc32) + "\"";
      if (rom.has_sha1) xml += " sha1=\"" + sha1_to_hex(rom.hash) + "\"";
      xml += "/>\n";
    }
    // Closes the DAT's last game, which no later entry does; a DAT with nothing missing opened
    // none.
    if (game != nullptr) xml += "\t</game>\n";
  }
  return xml + "</datafile>\n";
}

}  // namespace msxdump::info
