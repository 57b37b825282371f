// Archives of ROM files, as sets are kept (ZIP, with stored, deflated and zip64 members,
// and 7z): told apart from images by their first bytes, whatever their names, and read
// member by member, each at most as large as an image may be. Nothing is ever written
// from an archive: a member's name is only shown.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace msxdump::info {

enum class ArchiveKind { none, zip, seven_zip };

// What the first bytes say: a ZIP's local header or end record, or 7z's signature.
ArchiveKind archive_kind(std::span<const std::uint8_t> bytes);

// "ZIP", "7z".
const char* archive_kind_name(ArchiveKind kind);

// One regular file of an archive. error is empty when bytes holds all of it, else it
// says why it was not read ("is encrypted", "is too large (more than 64 MiB)").
struct ArchiveMember {
  std::string name;  // as the archive stores it: any bytes; see member_display_name
  std::vector<std::uint8_t> bytes;
  std::string error;
};

// Whether this build reads archives at all. When it does not, read_archive_members
// says so as its error.
bool archives_are_read();

// Hands each regular file of the archive to each, in the archive's order, one at a time
// (folders and links are passed over); each may return false to stop. No member is held
// beyond max_member_size + 1 bytes, whatever size it claims: a member that would be
// larger is given with its error, and the reading ends there, since what follows may
// only be reached by expanding it. False, with a short reason in error, when the archive
// could not be read to its end ("is cut off or damaged (...)"); the members handed out
// before stay handed out.
bool read_archive_members(std::span<const std::uint8_t> archive, std::uint32_t max_member_size,
                          const std::function<bool(ArchiveMember&)>& each, std::string& error);

// An archive too large to be held in memory (more than an image may be) is read from
// its file instead: the kind of a regular file by its first bytes (none for anything
// else, or where archives are not read), and its members as read_archive_members gives
// them, the archive read as it goes and never held whole.
ArchiveKind archive_file_kind(const std::string& path);
bool read_archive_file(const std::string& path, std::uint32_t max_member_size,
                       const std::function<bool(ArchiveMember&)>& each, std::string& error);

// A member's name inside the words of a reason (an error's text): shown_text's escapes
// (a line feed, a tab, an escape, C1 controls, every byte that is not well-formed UTF-8),
// so that a name can neither break a line nor drive a terminal. "../" and the like are
// kept: the name is never used to write anything. A member's path in a report is its
// name as the archive holds it, which each form of the report escapes once in its own
// way (the text by shown_text, JSON by its own escapes, --brief's fields).
std::string member_display_name(std::string_view name);

}  // namespace msxdump::info
