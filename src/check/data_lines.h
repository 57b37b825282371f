// Stuck data lines: a data bit that never changes across an image that holds data. A
// contact that is dirty or dead pulls its line to 0 or leaves it floating at 1, so the
// bit reads the same in every byte, while real code and data use every bit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace msxdump {

// One bit per data line, D0 in bit 0.
struct StuckLines {
  std::uint8_t at_0 = 0;  // lines that read 0 in every byte of the bank
  std::uint8_t at_1 = 0;  // lines that read 1 in every byte of the bank
  bool any() const { return (at_0 | at_1) != 0; }
  bool operator==(const StuckLines&) const = default;
};

// The lines that never change in the bytes given, counted only when at least
// kMinVaryingLines other lines do change: bytes that are blank, or that hold so little
// that half their lines never move (a few bytes in padding), tell nothing about them.
// A contact serves every bank alike, so the bytes to judge are a whole image: a line
// that changes anywhere in it is not stuck, and a bank of text, whose D7 never moves,
// is no sign of a dead D7.
inline constexpr int kMinVaryingLines = 4;
StuckLines find_stuck_lines(std::span<const std::uint8_t> bytes);

// The same judgement over bytes that come in pieces (the accepted banks of a dump).
class LineSurvey {
 public:
  void add(std::span<const std::uint8_t> bytes);
  std::uint8_t varying() const { return static_cast<std::uint8_t>(ones_ & zeros_); }
  StuckLines stuck() const;

 private:
  std::uint8_t ones_ = 0x00;   // bits seen at 1 somewhere
  std::uint8_t zeros_ = 0x00;  // bits seen at 0 somewhere
};

// One line of text per stuck line and level, D0 first and level 0 before 1, naming the
// banks (their index in the list) where it was found: "Data line D3 stuck at 0 in banks
// 0-5, 7: a dirty or dead contact, most likely." No line when none is stuck.
std::vector<std::string> describe_stuck_lines(std::span<const StuckLines> banks);

// The stuck lines of one bank as a JSON array: [{"line":"D3","level":0}].
std::string stuck_lines_json(const StuckLines& stuck);

// "0-5, 7, 9-31": the indexes of the banks marked.
std::string bank_list_text(const std::vector<bool>& marked);

}  // namespace msxdump
