// The floor of any report of a collection of images: each file read once and its CRC-32
// and SHA-1 computed whole, on N threads (default one per CPU), one line per file.
// collection_bench.py measures msxdump-info against it.
// Usage: hash_floor [--jobs N] FILE...
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "crypto/crc32.h"
#include "crypto/sha1.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  unsigned jobs = std::thread::hardware_concurrency();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--jobs" && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::atoi(argv[++i]));
    } else {
      files.push_back(argument);
    }
  }
  if (jobs == 0) jobs = 1;
  std::vector<std::string> lines(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      std::ifstream in(files[i], std::ios::binary);
      std::error_code error;
      std::vector<std::uint8_t> bytes(std::filesystem::file_size(files[i], error));
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      msxdump::Sha1Digest sha1{};
      const auto size = static_cast<std::uint32_t>(bytes.size());
      if (error || !in || !msxdump::sha1_compute(bytes.data(), size, sha1)) {
        failed = true;
        continue;
      }
      char crc[9];
      std::snprintf(crc, sizeof crc, "%08x", crc32_compute(bytes.data(), size));
      lines[i] = std::string(crc) + " " + msxdump::sha1_to_hex(sha1) + " " + files[i] + "\n";
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(work);
  for (auto& thread : threads) thread.join();
  for (const auto& line : lines) std::fputs(line.c_str(), stdout);
  return failed ? 1 : 0;
}
