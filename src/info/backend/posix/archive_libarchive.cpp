// Archives read through libarchive, from the bytes already in memory, with only the ZIP
// and 7z readers turned on: a tar, a gzip stream or an ISO image is no ROM set.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "info/archives/archive.h"

namespace msxdump::info {

namespace {

// libarchive gives a name only as it converts to the locale's character set, and none at
// all where it cannot (any letter past ASCII in the "C" locale). This thread reads the
// archive in a UTF-8 locale of its own, which touches no other thread; a name stored in
// no known set then comes as its bytes, which every form of the report escapes.
class Utf8Locale {
 public:
  Utf8Locale() : own_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (own_ != static_cast<locale_t>(0)) before_ = uselocale(own_);
  }
  ~Utf8Locale() {
    if (own_ == static_cast<locale_t>(0)) return;
    uselocale(before_);
    freelocale(own_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  locale_t own_;
  locale_t before_ = static_cast<locale_t>(0);
};

struct ArchiveFree {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// " (libarchive's reason)", or nothing when it gives none.
std::string why(struct archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr && text[0] != '\0' ? std::string(" (") + text + ")" : std::string();
}

std::string too_large(std::uint32_t max_member_size) {
  return "is too large (more than " + std::to_string(max_member_size / (1024 * 1024)) + " MiB)";
}

// The member's data, never more than max_member_size + 1 bytes of it. False when the
// archive cannot go on past it.
bool read_member(struct archive* reader, std::uint32_t max_member_size, ArchiveMember& member) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::size_t done = 0;
  for (;;) {
    const std::size_t room = std::size_t{max_member_size} + 1 - done;
    const std::size_t ask = room < kChunk ? room : kChunk;
    // Grown by doubling, but never past the limit: a member that claims a few bytes and
    // expands without end costs at most the limit.
    if (done + ask > member.bytes.capacity()) {
      const std::size_t grown = std::max(done + ask, 2 * member.bytes.capacity());
      member.bytes.reserve(std::min(std::size_t{max_member_size} + 1, grown));
    }
    member.bytes.resize(done + ask);
    const la_ssize_t got = archive_read_data(reader, member.bytes.data() + done, ask);
    if (got < 0) {
      member.bytes.clear();
      member.error = "cannot be read" + why(reader);
      return got != ARCHIVE_FATAL;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    if (done > max_member_size) {
      member.bytes.clear();
      member.bytes.shrink_to_fit();
      member.error = too_large(max_member_size);
      return false;
    }
  }
  member.bytes.resize(done);
  return true;
}

// Each member of an archive that open has opened on the reader.
bool read_members(const std::function<int(struct archive*)>& open, std::uint32_t max_member_size,
                  const std::function<bool(ArchiveMember&)>& each, std::string& error) {
  const Utf8Locale utf8;
  const std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
  if (!reader) {
    error = "cannot be read (out of memory)";
    return false;
  }
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_7zip(reader.get());
  if (open(reader.get()) != ARCHIVE_OK) {
    error = "cannot be read as an archive" + why(reader.get());
    return false;
  }
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      error = "is cut off or damaged" + why(reader.get());
      return false;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    ArchiveMember member;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
    member.name = raw != nullptr ? raw : "(a name that cannot be read)";
    bool go_on = true;
    if (archive_entry_is_encrypted(entry)) {
      member.error = "is encrypted, and is not read";
    } else if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > la_int64_t{max_member_size}) {
      // Said by its header; nothing of it is expanded.
      member.error = too_large(max_member_size);
      go_on = false;
    } else {
      go_on = read_member(reader.get(), max_member_size, member);
    }
    if (!each(member)) return true;
    if (!go_on) {
      error = "is not read past " + member_display_name(member.name) + ", which " + member.error;
      return false;
    }
  }
}

}  // namespace

bool archives_are_read() { return true; }

bool read_archive_members(std::span<const std::uint8_t> archive, std::uint32_t max_member_size,
                          const std::function<bool(ArchiveMember&)>& each, std::string& error) {
  return read_members(
      [&](struct archive* reader) { return archive_read_open_memory(reader, archive.data(), archive.size()); },
      max_member_size, each, error);
}

ArchiveKind archive_file_kind(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return ArchiveKind::none;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return ArchiveKind::none;
  std::uint8_t head[8] = {};
  const ssize_t got = ::read(file, head, sizeof head);
  ::close(file);
  return got > 0 ? archive_kind(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got))) : ArchiveKind::none;
}

bool read_archive_file(const std::string& path, std::uint32_t max_member_size,
                       const std::function<bool(ArchiveMember&)>& each, std::string& error) {
  constexpr std::size_t kBlock = 256 * 1024;
  return read_members([&](struct archive* reader) { return archive_read_open_filename(reader, path.c_str(), kBlock); },
                      max_member_size, each, error);
}

}  // namespace msxdump::info
