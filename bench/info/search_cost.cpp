// Where msxdump-info's time goes over a folder, by kind of dump: for each file, the bytes
// fed to SHA-1 by the window search (beside the file's own size, which any report
// hashes once), whether a known ROM explained it, and the search's time on one thread.
// Usage: search_cost DB.xml MAME_DIR FILE...   (prints one line per file, then totals)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "info/analysis/window_hashes.h"
#include "info/databases/load.h"
#include "info/judgement/identify.h"

int main(int argc, char** argv) {
  using namespace msxdump::info;
  if (argc < 4) {
    std::fputs("usage: search_cost DB.xml MAME_DIR FILE...\n", stderr);
    return 2;
  }
  LoadedDatabases loaded;
  std::string error;
  if (!load_databases({argv[1], argv[2], {}}, {}, {}, loaded, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const std::vector<std::uint32_t> sizes = window_sizes(loaded.database);
  const WindowSearch search = window_search(loaded.database, sizes);
  double total_seconds = 0;
  std::uint64_t total_bytes = 0, total_sha1 = 0;
  for (int i = 3; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto size = static_cast<std::uint32_t>(image.size());
    msxdump::Sha1Digest whole{};
    msxdump::sha1_compute(image.data(), size, whole);
    std::vector<Window> windows = candidate_windows(size, sizes);
    SearchCost cost;
    const auto start = std::chrono::steady_clock::now();
    if (!search_windows(image, windows, search, &whole, &cost)) return 1;
    const auto matches = identify(image, windows, loaded.database);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total_seconds += seconds;
    total_bytes += size;
    total_sha1 += cost.sha1_bytes;
    std::printf("%s\t%u\t%llu\t%s\t%zu\t%.4f\n", argv[i], size, static_cast<unsigned long long>(cost.sha1_bytes),
                cost.explained ? "explained" : "searched", matches.size(), seconds);
  }
  std::printf("total\t%llu\t%llu\t\t\t%.3f\n", static_cast<unsigned long long>(total_bytes),
              static_cast<unsigned long long>(total_sha1), total_seconds);
  return 0;
}
