// msxdump-info's costs on a full 2 MiB image: hashing all 1802 candidate windows, looking
// them up, and reading openMSX's software database (when openmsx-data is installed).
#include <benchmark/benchmark.h>

#include <random>

#include "info/database.h"
#include "info/identify.h"

namespace {

using msxdump::info::kLargestWindow;

std::vector<std::uint8_t> random_image() {
  std::mt19937 generator(1);
  std::vector<std::uint8_t> image(kLargestWindow);
  for (auto& b : image) b = static_cast<std::uint8_t>(generator());
  return image;
}

void BM_HashAllWindows(benchmark::State& state) {
  const auto image = random_image();
  std::vector<msxdump::info::Window> windows;
  for (auto _ : state) {
    if (!msxdump::info::hash_windows(image, windows)) state.SkipWithError("SHA-1 failed");
    benchmark::DoNotOptimize(windows.data());
  }
  state.counters["windows"] = static_cast<double>(windows.size());
}
BENCHMARK(BM_HashAllWindows)->Unit(benchmark::kMillisecond);

constexpr char kRealDatabase[] = "/usr/share/openmsx/softwaredb.xml";

void BM_LoadRealDatabase(benchmark::State& state) {
  for (auto _ : state) {
    msxdump::info::SoftwareDatabase database;
    std::string error;
    if (msxdump::info::load_software_database(kRealDatabase, database, error) !=
        msxdump::info::DatabaseLoad::loaded) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(database.roms.data());
  }
}
BENCHMARK(BM_LoadRealDatabase)->Unit(benchmark::kMillisecond);

void BM_IdentifyInRealDatabase(benchmark::State& state) {
  msxdump::info::SoftwareDatabase database;
  std::string error;
  if (msxdump::info::load_software_database(kRealDatabase, database, error) !=
      msxdump::info::DatabaseLoad::loaded) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<msxdump::info::Window> windows;
  msxdump::info::hash_windows(random_image(), windows);
  for (auto _ : state) {
    auto matches = msxdump::info::identify(windows, database);
    benchmark::DoNotOptimize(matches.data());
  }
}
BENCHMARK(BM_IdentifyInRealDatabase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
