// The Windows builds read no archive: Debian, where they are made, has no archive library
// built for them. Every archive is said to be unread, so that none is taken for an image.
#include "info/archives/archive.h"

namespace msxdump::info {

bool archives_are_read() { return false; }

bool read_archive_members(std::span<const std::uint8_t> /*archive*/, std::uint32_t /*max_member_size*/,
                          const std::function<bool(ArchiveMember&)>& /*each*/, std::string& error) {
  error = "is not read: this Windows build of msxdump-info reads no ZIP or 7z archive (unpack it first)";
  return false;
}

ArchiveKind archive_file_kind(const std::string& /*path*/) { return ArchiveKind::none; }

bool read_archive_file(const std::string& /*path*/, std::uint32_t max_member_size,
                       const std::function<bool(ArchiveMember&)>& each, std::string& error) {
  return read_archive_members({}, max_member_size, each, error);
}

}  // namespace msxdump::info
