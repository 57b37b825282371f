// Throughput of CRC-32 and Blowfish ECB over 2 MiB and the cost of one Blowfish key setup,
// each next to the same work done by zlib, ISA-L, libgcrypt, OpenSSL's libcrypto and
// Nettle, and CRC-32 on short buffers beside ISA-L. After the usual table, a summary gives
// each figure as a multiple of its peers'. --sweep runs the CRC-32 sweep over lengths and
// offsets (crc32_sweep.cpp) instead.
#define OPENSSL_SUPPRESS_DEPRECATED  // BF_* is the peer under comparison
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <nettle/blowfish.h>
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crc32_peers.h"
#include "crc32_sweep.h"
#include "crypto/blowfish.h"
#include "crypto/crc32.h"
#include "crypto/crc32_internal.h"

namespace {

// A multiple of Blowfish's 8-byte block, which the ECB benchmarks need, since they pass the whole
// buffer to ciphers that work in full blocks.
constexpr std::uint32_t kBufferBytes = 2 * 1024 * 1024;

// The seed is fixed, so two runs, or two builds under comparison, work on identical bytes.
std::vector<std::uint8_t> random_buffer(std::size_t size) {
  std::mt19937 rng(2026);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Built on the first call and then shared for the life of the process. The CRC-32 benchmarks read
// it in place; the cipher benchmarks must take a copy, because they overwrite their input.
const std::vector<std::uint8_t>& data() {
  static const auto bytes = random_buffer(kBufferBytes);
  return bytes;
}

const std::uint8_t kKey16[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};

// --- CRC-32 ---------------------------------------------------------------------------

using AccumulateFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::uint32_t);

// Each CRC-32 benchmark takes the first state.range(0) bytes of the buffer.
std::uint32_t bytes_asked(const benchmark::State& state) {
  // The argument must not exceed kBufferBytes, as the benchmarks read that many bytes from the
  // start of the shared buffer. The largest one registered is 2097152, so narrowing to 32 bits
  // loses nothing.
  return static_cast<std::uint32_t>(state.range(0));
}

// The function under test is a template argument, so one body serves ours and the peers and the
// loop overhead is the same for each. Every iteration starts from 0, which also meets
// gcrypt_crc32's condition on previous.
template <AccumulateFn Accumulate>
void crc32_path(benchmark::State& state) {
  const auto& bytes = data();
  const std::uint32_t length = bytes_asked(state);
  // Nothing else uses the checksum, so without DoNotOptimize the compiler could drop the call.
  for (auto _ : state) benchmark::DoNotOptimize(Accumulate(0, bytes.data(), length));
  // The total needs 64 bits: 2048 passes over 2 MiB already make 2^32 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

// For the paths that need particular CPU instructions. Support is tested before the first call,
// because running an instruction the CPU lacks would kill the whole process and lose the other
// results.
template <Crc32Path Path, AccumulateFn Accumulate>
void crc32_cpu_path(benchmark::State& state) {
  if (!crc32_path_supported(Path)) {
    // A run skipped here arrives at SummaryReporter with error_occurred set, so it leaves no time
    // there and its summary rows are omitted.
    state.SkipWithError((std::string("this CPU or OS lacks ") + crc32_path_name(Path)).c_str());
    return;
  }
  crc32_path<Accumulate>(state);
}

void BM_Crc32_Dispatch(benchmark::State& state) { crc32_path<crc32_accumulate>(state); }
void BM_Crc32_Vpclmul512(benchmark::State& state) {
  crc32_cpu_path<Crc32Path::vpclmul512, crc32_accumulate_vpclmul512>(state);
}
void BM_Crc32_Vpclmul256(benchmark::State& state) {
  crc32_cpu_path<Crc32Path::vpclmul256, crc32_accumulate_vpclmul256>(state);
}
void BM_Crc32_Clmul(benchmark::State& state) {
  crc32_cpu_path<Crc32Path::clmul, crc32_accumulate_clmul>(state);
}
void BM_Crc32_Table(benchmark::State& state) { crc32_path<crc32_accumulate_table>(state); }
void BM_Crc32_Reference(benchmark::State& state) { crc32_path<crc32_accumulate_reference>(state); }
void BM_Crc32_Zlib(benchmark::State& state) { crc32_path<zlib_crc32>(state); }
void BM_Crc32_Isal(benchmark::State& state) { crc32_path<isal_crc32>(state); }

// Depends on main having initialised libgcrypt before the benchmarks start.
void BM_Crc32_Gcrypt(benchmark::State& state) { crc32_path<gcrypt_crc32>(state); }

// Every peer must give the same checksum as ours, or the comparison means nothing.
bool peers_agree() {
  const auto& bytes = data();
  bool agree = true;
  // The lengths cover empty input, a single byte, sizes that are no multiple of 16 (100 = 6 * 16 +
  // 4, 4099 = 256 * 16 + 3) and the full buffer that the main benchmarks time.
  for (const std::uint32_t length : {0u, 1u, 100u, 1000u, 4099u, kBufferBytes}) {
    const std::uint32_t ours = crc32_compute(bytes.data(), length);
    const std::uint32_t peers[] = {zlib_crc32(0, bytes.data(), length),
                                   isal_crc32(0, bytes.data(), length),
                                   gcrypt_crc32(0, bytes.data(), length)};
    for (const std::uint32_t peer : peers) {
      if (peer != ours) {
        std::fprintf(stderr, "CRC-32 peers disagree at %u bytes: %08X against ours %08X\n",
                     length, peer, ours);
        // The loops go on after a mismatch, so stderr lists every length and peer that differs
        // before main gives up.
        agree = false;
      }
    }
  }
  return agree;
}

// --- Blowfish ECB ---------------------------------------------------------------------

void BM_BlowfishEcb_Encipher(benchmark::State& state) {
  // Plain auto drops the const reference and copies the vector, so the shared random bytes stay
  // intact for later benchmarks.
  auto buffer = data();
  // encipher_buffer takes no key argument and works with the one set here. Setting it ahead of the
  // loop keeps key setup out of the measured time.
  set_cipher_key(kKey16, sizeof kKey16);
  for (auto _ : state) {
    // Works in place, so each pass enciphers the output of the pass before. That does not skew the
    // timing, as Blowfish does the same rounds whatever the data.
    encipher_buffer(buffer.data(), kBufferBytes);
    // Makes the compiler treat the buffer as read here, so the stores of each pass must really
    // happen.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

void BM_BlowfishEcb_Decipher(benchmark::State& state) {
  auto buffer = data();
  set_cipher_key(kKey16, sizeof kKey16);
  for (auto _ : state) {
    // The input need not be real ciphertext: any 8-byte block can be deciphered, and at the same
    // cost.
    decipher_buffer(buffer.data(), kBufferBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

// Shared by both directions; direction is BF_ENCRYPT or BF_DECRYPT and goes straight to OpenSSL.
void openssl_ecb(benchmark::State& state, int direction) {
  auto buffer = data();
  BF_KEY key;
  BF_set_key(&key, sizeof kKey16, kKey16);
  for (auto _ : state) {
    // BF_ecb_encrypt handles one 8-byte block per call, so a pass makes 2097152 / 8 = 262144
    // calls. The last block starts at 2097144 and ends exactly at the end of the buffer.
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
    // Nettle takes the length in bytes, which must be a multiple of 8, then destination before
    // source. Both are the same pointer, so it works in place like the others.
    blowfish_encrypt(&key, kBufferBytes, buffer.data(), buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}

// --- Key setup ------------------------------------------------------------------------

void BM_KeySetup_Ours(benchmark::State& state) {
  // One context is declared outside the loop and filled again on each iteration, so only the
  // schedule itself is timed. No byte count is set, as the figure of interest is the time per
  // setup.
  BlowfishContext context;
  for (auto _ : state) {
    blowfish_key_schedule(context, kKey16, sizeof kKey16);
    // The two calls work as a pair: this one lets the address of the local context escape, and
    // only then does ClobberMemory oblige the compiler to write the schedule out.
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

// The argument becomes part of the benchmark's name, as in BM_Crc32_Dispatch/2097152, and main
// looks the times up by that name. The 2 MiB entries all use microseconds because the summary
// divides times as reported, each in its own benchmark's unit.
BENCHMARK(BM_Crc32_Dispatch)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Vpclmul512)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Vpclmul256)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Clmul)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Table)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Reference)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Zlib)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Isal)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32_Gcrypt)->Arg(kBufferBytes)->Unit(benchmark::kMicrosecond);

// Short buffers, the sizes that callers hash most; --sweep covers every length and offset.
constexpr std::int64_t kShortLengths[] = {16, 64, 127, 128, 200, 255, 256, 384, 512, 1024, 4096};
// Each length becomes a benchmark of its own, such as BM_Crc32_Dispatch/64. main walks the same
// array to find them again.
void short_lengths(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : kShortLengths) b->Arg(n);
}
// Registering a function a second time is fine, because the arguments keep the names apart. No
// unit is set on these four, so ours and ISA-L both report nanoseconds and their ratio holds.
BENCHMARK(BM_Crc32_Dispatch)->Apply(short_lengths);
BENCHMARK(BM_Crc32_Vpclmul512)->Apply(short_lengths);
BENCHMARK(BM_Crc32_Vpclmul256)->Apply(short_lengths);
BENCHMARK(BM_Crc32_Isal)->Apply(short_lengths);
// The Blowfish and key setup benchmarks take no argument, so their names carry no suffix and main
// looks them up by function name alone.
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
  // The library may call this several times, and the times add up in times_ across calls.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // Under repetitions, the single runs and the median share one key. The aggregates are
      // reported after the runs, so the median overwrites them; mean and deviation are passed
      // over.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        // The key is built from function and arguments only, for example BM_Crc32_Isal/64, so
        // other parts of a run's name cannot break the lookups in main.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        // The time is per iteration and in the unit the benchmark was registered with, so two
        // benchmarks may be compared only if their units match.
        times_[name] = run.GetAdjustedCPUTime();
      }
    }
  }

  // How many times faster ours is than the peer: the peer's CPU time over ours. A target of
  // 0 prints the figure alone.
  void print_ratio(const char* what, const std::string& ours, const std::string& peer,
                   double target) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(peer);
    // A benchmark that was filtered out on the command line or skipped has no time, and its row is
    // left out without a message.
    if (a == times_.end() || b == times_.end()) return;
    // With ours at 50 and the peer at 75 the ratio is 1.50.
    const double ratio = b->second / a->second;
    if (target > 0) {
      // The verdict uses the unrounded ratio: 1.496 against a target of 1.5 prints as 1.50x and
      // still counts as NOT met.
      std::printf("  %-52s %6.2fx  (target %.2fx: %s)\n", what, ratio, target,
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
  // --sweep[=ROUNDS] runs the CRC-32 sweep alone, in place of the benchmarks.
  int sweep_rounds = 0;
  // Runs before benchmark::Initialize and takes the option out of argv, as
  // ReportUnrecognizedArguments would otherwise refuse it.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sweep" || arg.rfind("--sweep=", 0) == 0) {
      // 8 is the length of "--sweep=". A missing or non-numeric count makes atoi return 0, which
      // the next test refuses.
      sweep_rounds = arg == "--sweep" ? 7 : std::atoi(arg.c_str() + 8);
      if (sweep_rounds < 1) {
        std::fprintf(stderr, "--sweep=ROUNDS needs a count of at least 1\n");
        return 1;
      }
      // Closes the gap by moving later arguments down one place. With --sweep at index 1 and
      // another option at 2, that option lands at 1, so i steps back to have it examined too.
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Besides comparing versions, this call initialises libgcrypt, so it has to come before any
  // other use of the library.
  if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
    std::fprintf(stderr, "libgcrypt older than its header\n");
    return 1;
  }
  // Tells libgcrypt that setup is complete. peers_agree, next, is the first to open a digest.
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  // Checked ahead of both the sweep and the benchmarks, so no timing is printed for checksums that
  // differ.
  if (!peers_agree()) return 1;
  if (sweep_rounds > 0) return run_crc32_sweep(sweep_rounds);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSpeed relative to the peer (higher is faster):\n");
  std::printf("CRC-32, 2 MiB (chosen path here: %s):\n", crc32_path_name(crc32_chosen_path()));
  // Gives "/2097152", the suffix the library puts on the names of the 2 MiB runs.
  const std::string whole = "/" + std::to_string(kBufferBytes);
  // ISA-L's targets hold where the CPU has VPCLMULQDQ, as ISA-L uses it there: a quarter
  // ahead on 2 MiB, and level (0.9 for the noise of a shared machine) from 64 bytes.
  const bool vpclmul = crc32_path_supported(Crc32Path::vpclmul256);
  // A target of 0 turns the verdict off, so without VPCLMULQDQ the ratio to ISA-L is printed with
  // no judgement.
  const double isal_target = vpclmul ? 1.25 : 0.0;
  const struct {
    const char* what;
    const char* name;
    double zlib_target;
    double isal_target;
  } crc_rows[] = {
      {"chosen path", "BM_Crc32_Dispatch", 4.0, isal_target},
      {"VPCLMULQDQ, 512-bit registers", "BM_Crc32_Vpclmul512", 0.0, 0.0},
      {"VPCLMULQDQ, 256-bit registers", "BM_Crc32_Vpclmul256", 0.0, 0.0},
      {"PCLMULQDQ, 128-bit registers", "BM_Crc32_Clmul", 0.0, 0.0},
      {"slicing by 16", "BM_Crc32_Table", 0.0, 0.0},
      {"byte loop", "BM_Crc32_Reference", 0.0, 0.0},
      {"libgcrypt (peer)", "BM_Crc32_Gcrypt", 0.0, 0.0},
  };
  // Each row is set against zlib and then ISA-L. Rows for paths this CPU cannot run vanish, as
  // they have no recorded time.
  for (const auto& row : crc_rows) {
    reporter.print_ratio((std::string(row.what) + " vs zlib crc32").c_str(), row.name + whole,
                         "BM_Crc32_Zlib" + whole, row.zlib_target);
    reporter.print_ratio((std::string(row.what) + " vs ISA-L crc32_gzip_refl").c_str(),
                         row.name + whole, "BM_Crc32_Isal" + whole, row.isal_target);
  }
  std::printf("CRC-32, short buffers, chosen path vs ISA-L:\n");
  for (const std::int64_t n : kShortLengths) {
    const std::string arg = "/" + std::to_string(n);
    // Only lengths from 64 bytes are judged: 16 prints a bare ratio, while 64 and up are held to
    // 0.9.
    reporter.print_ratio(("chosen path vs ISA-L, " + std::to_string(n) + " bytes").c_str(),
                         "BM_Crc32_Dispatch" + arg, "BM_Crc32_Isal" + arg,
                         vpclmul && n >= 64 ? 0.9 : 0.0);
  }
  std::printf("Blowfish:\n");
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
  // Missed targets do not change the exit status; they show only in the printed verdicts.
  return 0;
}
