// What the cache of earlier findings needs of the host: a file's identity as the system
// knows it, the user's cache folder made safe to use, and a file put there whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msxdump::info {

// What tells a file from every other, and from itself before a change: device and inode
// (on Windows the volume and file index), size, and the modification and change times
// in nanoseconds where the system keeps them (Windows' change time is its ChangeTime).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a path leads to (through links, as it is read); false when
// there is none or it is not a regular file.
bool file_identity_of(const std::string& path, FileIdentity& identity);

// The system clock, in the units of the file times above.
std::int64_t now_ns();

// The folder msxdump-info keeps its cache in, made when missing: $XDG_CACHE_HOME/msxdump,
// else ~/.cache/msxdump; the local application data folder's msxdump on Windows. Empty,
// with the reason, when it cannot be had or cannot be trusted: not a folder of its own
// (a link), or one that another user owns or may write to.
std::string cache_folder(std::string& reason);

// Puts data at folder/name whole: written to a new temporary file beside it, then moved
// over it, so that a reader sees the old file or the new, never a part. False when it
// could not be done; nothing is left behind then. Temporaries an hour old, which runs
// killed before their rename left, are removed.
bool replace_cache_file(const std::string& folder, const std::string& name, const std::string& data);

// The bytes of folder/name, at most limit of them; false when it cannot be read, is not a
// regular file, or is larger.
bool read_cache_file(const std::string& folder, const std::string& name, std::size_t limit, std::string& data);

}  // namespace msxdump::info
