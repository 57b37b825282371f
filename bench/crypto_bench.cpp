// Throughput of CRC-32 and Blowfish ECB over 2 MiB and the cost of one Blowfish key setup,
// each next to the same work done by zlib, OpenSSL's libcrypto and Nettle. After the usual
// table, a summary gives each figure as a multiple of its peer's.
#define OPENSSL_SUPPRESS_DEPRECATED  // BF_* is the peer under comparison
#include <benchmark/benchmark.h>
#include <nettle/blowfish.h>
#include <openssl/blowfish.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/crc32.h"
#include "crypto/crc32_internal.h"

namespace {

constexpr std::uint32_t kBufferBytes = 2 * 1024 * 1024;

std::vector<std::uint8_t> random_buffer(std::size_t size) {
  std::mt19937 rng(2026);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

const std::vector<std::uint8_t>& data() {
  static const auto bytes = random_buffer(kBufferBytes);
  return bytes;
}

const std::uint8_t kKey16[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};

// --- CRC-32 ---------------------------------------------------------------------------

template <std::uint32_t (*Accumulate)(std::uint32_t, const std::uint8_t*, std::uint32_t)>
void crc32_path(benchmark::State& state) {
  const auto& bytes = data();
  for (auto _ : state) benchmark::DoNotOptimize(Accumulate(0, bytes.data(), kBufferBytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void BM_Crc32_Dispatch(benchmark::State& state) { crc32_path<crc32_accumulate>(state); }
void BM_Crc32_Clmul(benchmark::State& state) {
  if (!crc32_clmul_supported()) {
    state.SkipWithError("no PCLMULQDQ on this CPU");
    return;
  }
  crc32_path<crc32_accumulate_clmul>(state);
}
void BM_Crc32_Table(benchmark::State& state) { crc32_path<crc32_accumulate_table>(state); }
void BM_Crc32_Reference(benchmark::State& state) { crc32_path<crc32_accumulate_reference>(state); }

void BM_Crc32_Zlib(benchmark::State& state) {
  const auto& bytes = data();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), kBufferBytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

// --- Blowfish ECB ---------------------------------------------------------------------

void BM_BlowfishEcb_Encipher(benchmark::State& state) {
  auto buffer = data();
  set_cipher_key(kKey16, sizeof kKey16);
  for (auto _ : state) {
    encipher_buffer(buffer.data(), kBufferBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void BM_BlowfishEcb_Decipher(benchmark::State& state) {
  auto buffer = data();
  set_cipher_key(kKey16, sizeof kKey16);
  for (auto _ : state) {
    decipher_buffer(buffer.data(), kBufferBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void openssl_ecb(benchmark::State& state, int direction) {
  auto buffer = data();
  BF_KEY key;
  BF_set_key(&key, sizeof kKey16, kKey16);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kBufferBytes; i += 8) {
      BF_ecb_encrypt(&buffer[i], &buffer[i], &key, direction);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void BM_BlowfishEcb_OpenSslEncrypt(benchmark::State& state) { openssl_ecb(state, BF_ENCRYPT); }
void BM_BlowfishEcb_OpenSslDecrypt(benchmark::State& state) { openssl_ecb(state, BF_DECRYPT); }

void BM_BlowfishEcb_NettleEncrypt(benchmark::State& state) {
  auto buffer = data();
  blowfish_ctx key;
  blowfish_set_key(&key, sizeof kKey16, kKey16);
  for (auto _ : state) {
    blowfish_encrypt(&key, kBufferBytes, buffer.data(), buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

// --- Key setup ------------------------------------------------------------------------

void BM_KeySetup_Ours(benchmark::State& state) {
  BlowfishContext context;
  for (auto _ : state) {
    blowfish_key_schedule(context, kKey16, sizeof kKey16);
    benchmark::DoNotOptimize(&context);
    benchmark::ClobberMemory();
  }
}

void BM_KeySetup_OpenSsl(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, sizeof kKey16, kKey16);
    benchmark::DoNotOptimize(&key);
    benchmark::ClobberMemory();
  }
}

void BM_KeySetup_Nettle(benchmark::State& state) {
  blowfish_ctx key;
  for (auto _ : state) {
    blowfish_set_key(&key, sizeof kKey16, kKey16);
    benchmark::DoNotOptimize(&key);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Crc32_Dispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Clmul)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishEcb_Encipher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishEcb_Decipher)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishEcb_OpenSslEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishEcb_OpenSslDecrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishEcb_NettleEncrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeySetup_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeySetup_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeySetup_Nettle)->Unit(benchmark::kMicrosecond);

// The console table as usual, keeping each benchmark's CPU time per iteration (the median when
// repetitions are asked for) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }

  // How many times faster ours is than the peer: the peer's CPU time over ours. A target of
  // 0 prints the figure alone.
  void print_ratio(const char* what, const std::string& ours, const std::string& peer,
                   double target) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(peer);
    if (a == times_.end() || b == times_.end()) return;
    const double ratio = b->second / a->second;
    if (target > 0) {
      std::printf("  %-52s %6.2fx  (target %.1fx: %s)\n", what, ratio, target,
                  ratio >= target ? "met" : "NOT met");
    } else {
      std::printf("  %-52s %6.2fx\n", what, ratio);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSpeed relative to the peer (higher is faster):\n");
  reporter.print_ratio("CRC-32 (chosen path) vs zlib crc32", "BM_Crc32_Dispatch", "BM_Crc32_Zlib",
                       4.0);
  reporter.print_ratio("CRC-32 slicing-by-16 vs zlib crc32", "BM_Crc32_Table", "BM_Crc32_Zlib",
                       0.0);
  reporter.print_ratio("CRC-32 byte loop vs zlib crc32", "BM_Crc32_Reference", "BM_Crc32_Zlib",
                       0.0);
  reporter.print_ratio("Blowfish ECB encipher vs OpenSSL BF_ecb_encrypt", "BM_BlowfishEcb_Encipher",
                       "BM_BlowfishEcb_OpenSslEncrypt", 1.5);
  reporter.print_ratio("Blowfish ECB decipher vs OpenSSL BF_ecb_encrypt", "BM_BlowfishEcb_Decipher",
                       "BM_BlowfishEcb_OpenSslDecrypt", 1.5);
  reporter.print_ratio("Blowfish ECB encipher vs Nettle", "BM_BlowfishEcb_Encipher",
                       "BM_BlowfishEcb_NettleEncrypt", 0.0);
  reporter.print_ratio("Key setup (16-byte key) vs OpenSSL BF_set_key", "BM_KeySetup_Ours",
                       "BM_KeySetup_OpenSsl", 1.0);
  reporter.print_ratio("Key setup (16-byte key) vs Nettle", "BM_KeySetup_Ours",
                       "BM_KeySetup_Nettle", 0.0);
  benchmark::Shutdown();
  return 0;
}
