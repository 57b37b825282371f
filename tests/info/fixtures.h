// Shared pieces of the msxdump-info tests: made-up ROMs, images and databases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "info/databases/database.h"
#include "info/databases/load.h"
#include "crypto/sha1.h"

namespace msxdump::info::test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t KiB = 1024;
constexpr std::uint32_t kImageSize = 2048 * KiB;

// Bytes that repeat nowhere, fixed by the seed so a failure can be reproduced.
inline Bytes random_bytes(std::uint32_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

inline void place(Bytes& image, std::uint32_t offset, const Bytes& rom) {
  std::copy(rom.begin(), rom.end(), image.begin() + offset);
}

inline Bytes repeated(const Bytes& piece, std::uint32_t count) {
  Bytes bytes;
  for (std::uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

inline std::string hex_sha1(const Bytes& bytes) {
  Sha1Digest digest{};
  sha1_compute(bytes.data(), static_cast<std::uint32_t>(bytes.size()), digest);
  return sha1_to_hex(digest);
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One <software> entry as softwaredb.xml writes it.
inline std::string software_xml(const std::string& title, const std::string& company,
                                const std::string& year, const std::string& dump) {
  return "<software>\n\t<title>" + title + "</title>\n\t<system>MSX</system>\n\t<company>" + company +
         "</company>\n\t<year>" + year + "</year>\n\t<country>JP</country>\n\t\t" + dump +
         "\n</software>\n";
}

inline std::string database_xml(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE softwaredb SYSTEM \"softwaredb1.dtd\">\n"
         "<softwaredb timestamp=\"1653155444\">\n<!-- Credits -->\n<![CDATA[\nmade for the tests\n]]>\n" +
         entries + "</softwaredb>\n";
}

// Debian's openmsx-data, which the Windows builds see through Wine's drive Z:. False
// when it is not installed.
inline bool load_installed_database(SoftwareDatabase& database) {
  for (const char* path : {"/usr/share/openmsx/softwaredb.xml", "Z:\\usr\\share\\openmsx\\softwaredb.xml"}) {
    std::string error;
    if (load_software_database(path, database, error) == DatabaseLoad::loaded) return true;
  }
  return false;
}

// Debian's mame-data: MAME's MSX cartridge lists added to database, as their own sources.
// False when they are not installed.
inline bool load_installed_mame_lists(SoftwareDatabase& database) {
  for (const char* folder : {"/usr/share/games/mame/hash", "Z:\\usr\\share\\games\\mame\\hash"}) {
    LoadedDatabases loaded;
    std::string error;
    DatabaseChoice choice;
    choice.mame = folder;
    if (!load_databases(choice, {}, {}, loaded, error)) continue;
    for (std::uint32_t i = 0; i < loaded.database.sources.size(); ++i) {
      SoftwareDatabase one;
      for (const auto& rom : loaded.database.roms) {
        if (rom.source == i) one.roms.push_back(rom);
      }
      add_database(database, std::move(one), loaded.database.sources[i]);
    }
    return true;
  }
  return false;
}

}  // namespace msxdump::info::test
