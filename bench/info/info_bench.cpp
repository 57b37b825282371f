// msxdump-info's costs on a full 2 MiB image: hashing all 1802 candidate windows, looking
// them up, and reading openMSX's software database (when openmsx-data is installed).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "info/databases/database.h"
#include "info/databases/load.h"
#include "info/databases/softwaredb.h"
#include "info/judgement/identify.h"

namespace {

using msxdump::info::kLargestWindow;

// The seed is fixed, so each call and each run gives the same bytes and timings can be compared
// between builds. Each byte is the low eight bits of one draw.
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
  // Read after the loop, so it counts the windows left by the last pass.
  state.counters["windows"] = static_cast<double>(windows.size());
}
BENCHMARK(BM_HashAllWindows)->Unit(benchmark::kMillisecond);

constexpr char kRealDatabase[] = "/usr/share/openmsx/softwaredb.xml";

// The database is declared inside the loop, so each pass loads into an empty one, and building and
// freeing it are timed too.
void BM_LoadRealDatabase(benchmark::State& state) {
  for (auto _ : state) {
    msxdump::info::SoftwareDatabase database;
    std::string error;
    // The break is needed because SkipWithError does not leave a range-for loop by itself, and
    // front() must not be called on an empty list.
    if (msxdump::info::load_software_database(kRealDatabase, database, error) !=
        msxdump::info::DatabaseLoad::loaded) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(&database.roms.front());
  }
}
BENCHMARK(BM_LoadRealDatabase)->Unit(benchmark::kMillisecond);

// Reading a database costs the same per byte however deeply its elements nest: a flat
// list of elements and one nested that deep, at the same sizes, should show the same
// fitted cost per element (big O reported by the benchmark library).
std::string nested_document(int elements, bool nested) {
  // This one dump gives the database an entry, which parse_document's call to front() relies on.
  std::string xml = "<softwaredb><software><title>T</title><dump><megarom><type>ASCII8</type><hash>" +
                    std::string(40, 'a') + "</hash></megarom></dump>";
  // Both shapes spend seven bytes per element, so 5000 elements add 35000 bytes either way and
  // only the depth differs.
  if (nested) {
    for (int i = 0; i < elements; ++i) xml += "<x>";
    for (int i = 0; i < elements; ++i) xml += "</x>";
  } else {
    for (int i = 0; i < elements; ++i) xml += "<x></x>";
  }
  return xml + "</software></softwaredb>";
}

void parse_document(benchmark::State& state, bool nested) {
  const std::string xml = nested_document(static_cast<int>(state.range(0)), nested);
  for (auto _ : state) {
    msxdump::info::SoftwareDatabase database;
    std::string error;
    if (!msxdump::info::parse_software_database(xml, database, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(&database.roms.front());
  }
  // The element count is the N against which Complexity() fits the times.
  state.SetComplexityN(state.range(0));
}

void BM_ParseFlatElements(benchmark::State& state) { parse_document(state, false); }
void BM_ParseNestedElements(benchmark::State& state) { parse_document(state, true); }
// Between its two ends Range takes powers of the multiplier, so the sizes are 5000, 16384, 65536
// and 80000.
BENCHMARK(BM_ParseFlatElements)->RangeMultiplier(4)->Range(5000, 80000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNestedElements)->RangeMultiplier(4)->Range(5000, 80000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_IdentifyInRealDatabase(benchmark::State& state) {
  msxdump::info::SoftwareDatabase database;
  std::string error;
  if (msxdump::info::load_software_database(kRealDatabase, database, error) !=
      msxdump::info::DatabaseLoad::loaded) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<msxdump::info::Window> windows;
  const auto image = random_image();
  // Hashed once, before the loop, so that only identify is timed. The sizes come from the loaded
  // database, unlike the default set in BM_HashAllWindows.
  msxdump::info::hash_windows(image, windows, msxdump::info::window_sizes(database));
  for (auto _ : state) {
    auto matches = msxdump::info::identify(image, windows, database);
    benchmark::DoNotOptimize(matches.data());
  }
}
BENCHMARK(BM_IdentifyInRealDatabase)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
