// The order of --verify's reads and the rule that accepts a bank, as pure functions, so
// that a test can hold them against every lateness and every dropped-command pattern.
//
// A device that acts on a selection late (its bank register one or more commands
// behind, or a command taken only after the next read) or that drops commands serves
// the bank selected some commands before the read, not the one just selected. Two reads
// of a bank can then agree on a wrong bank only when the same selection stood at the
// same distance before both. So the order gives every read of a bank a history of its
// own: for every distance from 1 to kDistinctHistory commands before a read's own
// selection, the bank selected there differs between any two reads of the bank.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The first two reads of every bank of `banks`: all banks upward, then all banks
// downward from the middle (for 32: 15, 14, ... 0, 31, ... 16). Before a bank's first
// read stand b-1, b-2, ...; before its second b+1, b+2, ...: different at every distance
// up to kDistinctHistory, and the two reads of a bank are more than half the bank count
// apart (for 32, at least 17 reads), so that no passing fault spoils both.
std::vector<std::uint8_t> first_reads_order(std::uint32_t banks);

// The least distance at which two reads of a bank may follow the same selection (the
// order above, and every further read), less one: what the test proves for every bank
// count that verify_can_vouch accepts.
inline constexpr std::uint32_t kDistinctHistory = 15;

// Further reads (after the first two disagreed) come after every bank's first two, each
// preceded by kPreamble selections of other banks and then the bank itself. The
// preamble of further read n (1, 2, ...) of a bank: the banks to select, farthest from
// the read first. At each distance its bank differs from the banks at that distance
// before every earlier read of the bank, and from the bank itself, so that a device
// that is late by up to kPreamble commands, or drops the bank's own selection, serves
// another wrong bank to every further read, and no two of them agree.
inline constexpr std::uint32_t kPreamble = 4;
std::array<std::uint8_t, kPreamble> further_read_preamble(std::uint32_t banks, std::uint32_t bank, std::uint32_t n);

// The bank counts for which the order above and the rule below keep their promises, as
// the test proves: two reads of a bank never follow the same selection at a distance up
// to kDistinctHistory, and no device late by up to 12 commands or dropping them gets a
// wrong bank accepted. Below 32 banks the order cannot keep them (for an even count the
// first and second reads of bank b, which follow b-d and b+d, meet at d = count / 2,
// within the distinct history). Between 33 and 63 they hold for some counts and not for
// others: at some, two reads of a bank follow one selection at one distance (so at every
// multiple of 7, where the preambles' steps of 7 come round early), at others a late
// device gets a wrong bank accepted. A count is listed only once the test runs over it.
inline constexpr std::uint32_t kVouchedBankCounts[] = {32, 33, 36, 39, 40, 64};

// Whether --verify can vouch for the banks of an image of `banks` banks: only for one of
// kVouchedBankCounts. A run of another count must not offer --verify's promises.
constexpr bool verify_can_vouch(std::uint32_t banks) {
  for (const std::uint32_t vouched : kVouchedBankCounts) {
    if (vouched == banks) return true;
  }
  return false;
}

// The bank selected `distance` commands before the bank's own selection for read
// `read` of `bank` (0 and 1 the first reads, 2 on the further ones), within the first
// reads' order or a further read's preamble; none before the first command (kBeforeBegin)
// or at the begin command (bank 0's selection, kBegin). Distances past a further read's
// preamble reach commands that other banks' reads put there and are not given (nullopt).
inline constexpr int kBegin = -1;
inline constexpr int kBeforeBegin = -2;
std::optional<int> selected_before(std::uint32_t banks, std::uint32_t bank, std::uint32_t read,
                                   std::uint32_t distance);

// After a wholesale change a bank is accepted only when its latest read and this many
// less one earlier reads agree: two that agree could both follow the change (a reset
// reads 0xFF every time), and a third shows that the state holds. The latest read must
// be among them, so that what is accepted is the state the bank is in now.
inline constexpr std::size_t kSettledReads = 3;

// The rule that accepts a bank, over its reads so far. same_as[i] is the index of the
// first read whose bytes equal read i's (same_as[0] is 0). changed: two reads differed
// wholesale (differ_wholesale). Returns the index of the read accepted, the latest, or
// none:
// - without a wholesale change, as soon as the latest read agrees with an earlier one;
// - after one, only when the latest read and two earlier ones agree (a reset reads 0xFF
//   every time, a late device may serve one wrong bank twice), and they agree with one
//   of the two first reads, which lie far apart in the order: a bank that settles on
//   bytes that neither first read saw settled on another bank's.
std::optional<std::size_t> accepted_read(std::span<const std::size_t> same_as, bool changed);
