// --verify's probe, before the first bank: does the device act on each command before
// the next read, as the dump relies on? The word query (class 0xF0, code 0xE2) answers
// in T-DRIVER.DMP with a word that depends on the value sent, so queries with different
// values, each answer read at once, show whether the device had acted on each query by
// its read, and the same answers read on for a while show how late it is.
//
// A device found late, or one that never acts, fails the run as incomplete before the
// begin command: no bank is read. We chose that over pacing the commands: a wait that
// one query needed says nothing of the next command, whose delay may differ (a device
// still busy with a read, a hub, another program on the bus), and a dump that waits by a
// measure it took once rests on a guess; the reads of --verify cannot tell a late device
// from a good one in every case, and a dump that cannot be trusted is better not made.
// A device whose answer does not depend on the value at all tells nothing either way:
// the probe is inconclusive, and the run says nothing of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct CommandTally;

// The values sent, three different ones twice over.
inline constexpr std::array<std::uint32_t, 6> kProbeValues = {0x1357, 0x2468, 0x369C, 0x1357, 0x2468, 0x369C};

enum class CommandTiming {
  on_time,       // every answer followed its own query
  inconclusive,  // the answers do not depend on the value, or a query could not be sent
  lagging,       // the answers followed the values late
  never_acted,   // the answer never changed from what it was before the first query
  drops_quick,   // answers changed only when the queries came apart: commands sent close
                 // together are lost
};

// What the answers read at once show, before any waiting: on_time, lagging (the
// answers change, but not with their own queries), never_acted (every answer is the one
// from before the queries) or inconclusive (every answer is one other word, which may
// be a device that ignores the value or one that lost the later queries).
CommandTiming judge_quick_answers(std::uint16_t before, const std::array<std::uint16_t, 6>& answers);

// What the probe saw, and how late the device was where that could be measured.
struct TimingFinding {
  CommandTiming verdict = CommandTiming::on_time;
  std::optional<std::uint32_t> late_ms;  // lagging, never_acted: the answer's settling after the last query
  std::uint16_t stayed = 0;              // never_acted: the answer that never changed
  std::uint32_t apart_ms = 0;            // drops_quick: how far apart the queries that were acted on came
};

// The probe itself: queries, reads, and for answers that lag or never change, the answer
// read on for up to kSettleMs; for answers that never change from a new word, three
// queries more kApartMs apart. Every command is counted in `commands`.
inline constexpr std::uint32_t kSettleMs = 300;
inline constexpr std::uint32_t kApartMs = 50;
TimingFinding probe_command_timing(CommandTally& commands);

// Whether the finding fails the run; the one line that says what was seen (without its
// line feed), empty for a device that passed or an inconclusive probe.
bool timing_fails(const TimingFinding& finding);
std::string timing_text(const TimingFinding& finding);
