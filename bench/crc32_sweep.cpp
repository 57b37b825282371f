// The CRC-32 sweep: every contender timed on the same buffer, length and offset one after
// the other, round after round, so that other load on a shared machine falls on all of
// them alike; the best round of each is kept, as the cost when nothing interfered.
#include "crc32_sweep.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "crc32_peers.h"
#include "crypto/crc32.h"
#include "crypto/crc32_internal.h"

namespace {

using AccumulateFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::uint32_t);

struct Contender {
  const char* name;
  AccumulateFn accumulate;
};

constexpr std::uint32_t kOffsets = 8;
constexpr std::uint32_t kLengths[] = {16,   24,   32,   48,    64,    96,     128,
                                      192,  255,  256,  384,   512,   768,    1024,
                                      2048, 4096, 8192, 16384, 65536, 262144, 2097152};

// Each timed batch moves at least this many bytes and makes at least kMinimumCalls calls,
// long enough for the clock and short enough that a round sees the same load throughout.
constexpr double kBatchBytes = 256.0 * 1024;
constexpr std::uint32_t kMinimumCalls = 64;

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where each batch leaves the sum of its results, so that no call can be dropped.
volatile std::uint32_t g_sink;

// Seconds per call, from one batch.
double time_batch(const Contender& c, const std::uint8_t* data, std::uint32_t length,
                  std::uint32_t calls) {
  const double start = thread_seconds();
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < calls; ++i) {
    sum += c.accumulate(0, data, length);
    __asm__ volatile("" : "+r"(sum));
  }
  const double seconds = thread_seconds() - start;
  g_sink = sum;
  return seconds / calls;
}

std::string cpu_name() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned words[12] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    if (__get_cpuid(0x80000002 + leaf, &words[leaf * 4], &words[leaf * 4 + 1], &words[leaf * 4 + 2],
                    &words[leaf * 4 + 3]) == 0) {
      return "unknown CPU";
    }
  }
  std::string name(reinterpret_cast<const char*>(words), sizeof words);
  name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
  return name;
#else
  return "unknown CPU";
#endif
}

}  // namespace

int run_crc32_sweep(int rounds) {
  std::vector<Contender> contenders = {{"ours", crc32_accumulate}};
  const struct {
    Crc32Path path;
    Contender contender;
  } paths[] = {{Crc32Path::clmul, {"clmul", crc32_accumulate_clmul}},
               {Crc32Path::vpclmul256, {"vp256", crc32_accumulate_vpclmul256}},
               {Crc32Path::vpclmul512, {"vp512", crc32_accumulate_vpclmul512}}};
  for (const auto& p : paths) {
    if (crc32_path_supported(p.path)) contenders.push_back(p.contender);
  }
  const std::size_t first_peer = contenders.size();
  contenders.push_back({"ISA-L", isal_crc32});
  contenders.push_back({"gcrypt", gcrypt_crc32});
  contenders.push_back({"zlib", zlib_crc32});

  constexpr std::uint32_t longest = kLengths[std::size(kLengths) - 1];
  std::vector<std::uint8_t> buffer(longest + kOffsets);
  std::mt19937 rng(2026);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());

  std::printf("CRC-32 sweep on %s, chosen path %s: GiB/s, best of %d rounds, over offsets 0-%u\n",
              cpu_name().c_str(), crc32_path_name(crc32_chosen_path()), rounds, kOffsets - 1);
  std::printf("%8s", "bytes");
  for (const auto& c : contenders) std::printf(" %7s", c.name);
  std::printf("  ours/ISA-L  worst offset  target\n");

  bool all_agree = true;
  bool all_met = true;
  for (const std::uint32_t length : kLengths) {
    const auto calls = std::max(kMinimumCalls, static_cast<std::uint32_t>(kBatchBytes / length));
    // best[c][offset]: the fastest call seen.
    std::vector<std::vector<double>> best(contenders.size(), std::vector<double>(kOffsets, 1e9));
    for (std::uint32_t offset = 0; offset < kOffsets; ++offset) {
      const std::uint8_t* data = buffer.data() + offset;
      const std::uint32_t want = crc32_accumulate_reference(0, data, length);
      for (const auto& c : contenders) {
        if (c.accumulate(0, data, length) != want) {
          std::fprintf(stderr, "%s gives a wrong CRC-32 on %u bytes at offset %u\n", c.name, length,
                       offset);
          all_agree = false;
        }
      }
    }
    for (int round = 0; round < rounds; ++round) {
      for (std::uint32_t offset = 0; offset < kOffsets; ++offset) {
        // Each round starts with the next contender, so that none always runs first.
        for (std::size_t i = 0; i < contenders.size(); ++i) {
          const std::size_t c = (i + static_cast<std::size_t>(round)) % contenders.size();
          const double t = time_batch(contenders[c], buffer.data() + offset, length, calls);
          best[c][offset] = std::min(best[c][offset], t);
        }
      }
    }
    std::printf("%8u", length);
    std::vector<double> mean(contenders.size());
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      for (const double t : best[c]) mean[c] += t / kOffsets;
      std::printf(" %7.2f", length / mean[c] / (1u << 30));
    }
    const std::size_t isal = first_peer;
    double worst = 1e9;
    for (std::uint32_t offset = 0; offset < kOffsets; ++offset) {
      worst = std::min(worst, best[isal][offset] / best[0][offset]);
    }
    const double ratio = mean[isal] / mean[0];
    // At least ISA-L's speed from 64 bytes (0.9 for the noise of a shared machine) and a
    // quarter more at 2 MiB, where the CPU has VPCLMULQDQ as ISA-L then uses it.
    double target = 0;
    if (crc32_path_supported(Crc32Path::vpclmul256) && length >= 64) {
      target = length == longest ? 1.25 : 0.9;
    }
    std::printf("  %9.2fx  %11.2fx", ratio, worst);
    if (target > 0) {
      std::printf("  %.2fx %s", target, ratio >= target ? "met" : "NOT met");
      all_met = all_met && ratio >= target;
    }
    std::printf("\n");
  }
  std::printf("targets %s\n", all_met ? "all met" : "NOT all met");
  return all_agree ? 0 : 1;
}
