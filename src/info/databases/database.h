// The known MSX ROM dumps by SHA-1, from every database read: openMSX's software
// database (softwaredb.xml), MAME's software lists and DAT files, each entry with the
// title, company, year and mapper its database gives and what it says of the dump.
#pragma once

#include <cstdint>
#include <deque>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/sha1.h"
#include "info/databases/text.h"

namespace msxdump::info {

enum class Originality : std::uint8_t { unknown, original, not_original };

enum class DatabaseKind : std::uint8_t { openmsx, mame, dat };

// One file that was read, as the report names it.
struct DatabaseSource {
  DatabaseKind kind = DatabaseKind::openmsx;
  std::string path;
  std::string name;         // a MAME list's name (msx1_cart), a DAT file's header name
  std::uint32_t dumps = 0;  // the entries it holds
};

// How a MAME software list lays out the data area of a cartridge of more than one chip:
// each chip at its offset, and copies of a chip where the list reloads it
// (loadflag="reload": the chip before is read again, from its start). MAME fills what no
// chip covers with the area's value, 0 unless it says otherwise.
struct CartridgeLayout {
  struct Piece {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    bool reload = false;  // a copy of the last chip before it, which has a hash
    Sha1Digest hash{};    // of the chip; none for a reload
    std::string name;     // the chip's name in the list
  };
  std::string software;        // MAME's short name of the entry
  std::uint32_t area_size = 0;
  std::uint8_t fill = 0;
  std::vector<Piece> pieces;   // in the list's order
};

// The layout of one cartridge, held by the entries of all its chips: counted, and eight
// bytes in each entry where a std::shared_ptr takes sixteen.
class SharedLayout {
 public:
  SharedLayout() = default;
  explicit SharedLayout(CartridgeLayout layout);
  SharedLayout(const SharedLayout& other) noexcept;
  SharedLayout(SharedLayout&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedLayout& operator=(const SharedLayout& other) noexcept;
  SharedLayout& operator=(SharedLayout&& other) noexcept;
  ~SharedLayout();

  const CartridgeLayout* get() const;
  const CartridgeLayout& operator*() const { return *get(); }
  const CartridgeLayout* operator->() const { return get(); }
  explicit operator bool() const { return block_ != nullptr; }
  friend bool operator==(const SharedLayout& a, std::nullptr_t) { return a.block_ == nullptr; }

 private:
  struct Block;
  Block* block_ = nullptr;
};

struct RomEntry {
  Sha1Digest hash{};
  bool has_sha1 = true;      // a DAT entry may give only a CRC-32
  bool has_crc32 = false;
  DatabaseKind database = DatabaseKind::openmsx;
  Originality original = Originality::unknown;
  std::uint32_t crc32 = 0;
  std::uint32_t size = 0;    // in bytes, when the database gives it
  std::uint32_t source = 0;  // index in SoftwareDatabase::sources
  std::uint32_t save_ram = 0;  // the bytes of MAME's sram data area, which sets the mapper
  Text title;
  Text company;
  Text year;
  Text system;
  Text country;
  Text kind;    // "rom" or "megarom"
  Text mapper;  // the <type> text; empty for a plain ROM that names none
  Text start;   // the <start> text, such as "0x4000"
  Text original_note;  // who vouches, or why not: "GoodMSX", "Bad", "Translated"...
  Text remark;
  Text status;     // MAME's and DAT files' dump status: "baddump", "verified"...
  Text list_name;  // MAME's short name of the software, or a DAT file's game name
  Text file_name;  // a DAT file's name of the ROM's file, when it gives one
  // A chip of a cartridge of several: its name and the layout of the whole cartridge,
  // shared by the entries of its chips. None for a ROM that is all its cartridge holds.
  Text chip;
  SharedLayout layout;
};

// No real cartridge comes near it (the largest MSX megaroms are a few MiB): a size, an
// offset or a data area past it is a fault of the file, and its entry is left out. The
// bound keeps every chip and area in 32 bits, with room to add an offset to a size.
constexpr std::uint64_t kMaxCartridgeSize = 64u * 1024 * 1024;

// A size or an offset as the databases write them, decimal or hex ("0x8000"), read whole
// in 64 bits: false for anything else (a sign, a word after it, a value past
// kMaxCartridgeSize), never a value cut to 32 bits.
bool read_size(std::string_view text, std::uint64_t& value);

// A name or a value from a file as a reason quotes it, in quotes: at most 64 bytes of it
// (never cut inside a UTF-8 sequence), then "...", so that no attribute of a megabyte
// becomes a line of a megabyte.
std::string quoted_for_reason(std::string_view text);

// The entries, in blocks: a table of a million grows without ever being copied whole.
using RomTable = std::deque<RomEntry>;

struct SoftwareDatabase {
  RomTable roms;  // sorted by hash
  std::uint32_t skipped = 0;   // dumps without a usable SHA-1
  // The entries left out for a fault of their own, one line each: the entry as its file
  // names it, then why ("software \"rtype\": the chip \"x.ic1\" ...").
  std::vector<std::string> left_out;
  std::vector<DatabaseSource> sources;
};

// Every entry with this hash (one dump may be listed under more than one title, and in
// more than one database), in the order the databases were added.
std::vector<const RomEntry*> find_roms(const SoftwareDatabase& database, const Sha1Digest& hash);

// Sorts entries by SHA-1, those without one first, keeping the order of equal ones.
// Memory beside the table: four bytes an entry.
void sort_by_hash(RomTable& roms);

// Every entry with this CRC-32, and, when size is not 0, this size or none given.
std::vector<const RomEntry*> find_roms_by_crc32(const SoftwareDatabase& database, std::uint32_t crc32,
                                                std::uint32_t size = 0);

// Adds the entries of one database read on its own, as source number
// into.sources.size(). A later openMSX database gives way to an earlier one, as openMSX
// reads its copies: a SHA-1 that an earlier openMSX copy holds is not taken again.
void add_database(SoftwareDatabase& into, SoftwareDatabase&& from, DatabaseSource source);

}  // namespace msxdump::info
