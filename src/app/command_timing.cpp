// --verify's probe of whether the device acts on each command before the next read.
#include "app/command_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/dump.h"
#include "common/byte_order.h"
#include "device/command_sector.h"
#include "device/service_commands.h"
#include "device/transport.h"
#include "platform/api.h"

namespace {

using Clock = std::chrono::steady_clock;

// The answer now: the first two bytes of T-DRIVER.DMP; none when it cannot be read.
std::optional<std::uint16_t> answer() {
  std::uint8_t bytes[2] = {};
  if (read_driver_file(0, bytes, sizeof bytes) == 0) return std::nullopt;
  return msxdump::load16_le(bytes);
}

std::uint32_t ms_since(Clock::time_point start) {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Reads the answer on for up to kSettleMs after the last query: how long after it the
// answer last changed, none when it never did.
std::optional<std::uint32_t> settling_time(std::uint16_t last_seen, Clock::time_point last_query) {
  std::optional<std::uint32_t> changed;
  while (ms_since(last_query) < kSettleMs) {
    Sleep(5);
    const std::optional<std::uint16_t> now = answer();
    if (now && *now != last_seen) {
      last_seen = *now;
      changed = ms_since(last_query);
    }
  }
  return changed;
}

TimingFinding inconclusive() {
  TimingFinding finding;
  finding.verdict = CommandTiming::inconclusive;
  return finding;
}

}  // namespace

CommandTiming judge_quick_answers(std::uint16_t before, const std::array<std::uint16_t, 6>& answers) {
  const bool all_same = std::all_of(answers.begin(), answers.end(), [&](std::uint16_t a) { return a == answers[0]; });
  if (all_same) return answers[0] == before ? CommandTiming::never_acted : CommandTiming::inconclusive;
  // On time, the answers follow the values: three that differ, then the same three.
  for (std::size_t i = 0; i < 3; ++i) {
    if (answers[i] != answers[i + 3]) return CommandTiming::lagging;
  }
  return CommandTiming::on_time;
}

TimingFinding probe_command_timing(CommandTally& commands) {
  TimingFinding finding;
  const std::optional<std::uint16_t> before = answer();
  if (!before) return inconclusive();
  std::array<std::uint16_t, 6> answers{};
  Clock::time_point last_query;
  for (std::size_t i = 0; i < kProbeValues.size(); ++i) {
    // A query that did not reach the device shows nothing; the dump meets the refusal itself.
    last_query = Clock::now();
    if (commands.note(send_word_query(kProbeValues[i])) != kSectorSize) return inconclusive();
    const std::optional<std::uint16_t> got = answer();
    if (!got) return inconclusive();
    answers[i] = *got;
  }
  finding.verdict = judge_quick_answers(*before, answers);
  switch (finding.verdict) {
    case CommandTiming::on_time: break;
    case CommandTiming::lagging:
    case CommandTiming::never_acted:
      finding.stayed = answers.back();
      finding.late_ms = settling_time(answers.back(), last_query);
      break;
    case CommandTiming::inconclusive:
      // One word throughout: a device that ignores the value, or one that lost every
      // query after the first. Queries far apart tell them apart.
      for (std::size_t i = 1; i <= 3; ++i) {
        Sleep(kApartMs);
        if (commands.note(send_word_query(kProbeValues[i])) != kSectorSize) break;
        const std::optional<std::uint16_t> got = answer();
        if (got && *got != answers[0]) {
          finding.verdict = CommandTiming::drops_quick;
          finding.apart_ms = kApartMs;
          break;
        }
      }
      break;
    case CommandTiming::drops_quick: break;
  }
  return finding;
}

bool timing_fails(const TimingFinding& finding) {
  return finding.verdict != CommandTiming::on_time && finding.verdict != CommandTiming::inconclusive;
}

std::string timing_text(const TimingFinding& finding) {
  constexpr const char* kEnd = "; no bank was read, since no read of it could be trusted.";
  char text[256];
  switch (finding.verdict) {
    case CommandTiming::on_time:
    case CommandTiming::inconclusive: return {};
    case CommandTiming::lagging:
      if (finding.late_ms) {
        std::snprintf(text, sizeof text,
                      "The device acts on commands late: its answers to service queries lagged behind the "
                      "values sent, the last coming %u ms after its query%s",
                      static_cast<unsigned>(*finding.late_ms), kEnd);
      } else {
        std::snprintf(text, sizeof text,
                      "The device acts on commands late: its answers to service queries lagged behind the "
                      "values sent%s",
                      kEnd);
      }
      return text;
    case CommandTiming::never_acted:
      if (finding.late_ms) {
        std::snprintf(text, sizeof text,
                      "The device acts on commands late: the answer to a service query came %u ms after it%s",
                      static_cast<unsigned>(*finding.late_ms), kEnd);
      } else {
        std::snprintf(text, sizeof text,
                      "The device did not act on service queries: their answer stayed 0x%04X whatever "
                      "value was sent%s",
                      static_cast<unsigned>(finding.stayed), kEnd);
      }
      return text;
    case CommandTiming::drops_quick:
      std::snprintf(text, sizeof text,
                    "The device loses commands sent close together: its answer to service queries changed "
                    "only when they came %u ms apart%s",
                    static_cast<unsigned>(finding.apart_ms), kEnd);
      return text;
  }
  return {};
}
