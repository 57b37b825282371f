// Judging the image as a whole, after the reads.
#include "app/image_sense.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "check/data_lines.h"

namespace {

// The image must hold this bank in full, since subspan does not check its bounds; records and
// image are indexed by the same bank number.
std::span<const std::uint8_t> bank_bytes(std::span<const std::uint8_t> image, std::uint32_t bank) {
  return image.subspan(static_cast<std::size_t>(bank) * kBankSize, kBankSize);
}

// The byte value a bank holds throughout, or -1.
int one_value(std::span<const std::uint8_t> bytes) {
  const bool one = std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes.front(); });
  return one ? bytes.front() : -1;
}

// The -1 of a bank with mixed bytes is not blank, so one_value's result can be passed in directly.
bool blank(int value) { return value == 0xFF || value == 0x00; }

// A cartridge of 2^n banks may end there and read 0xFF above.
bool size_ends_at(std::uint32_t bank) { return std::has_single_bit(bank); }

std::string hex_byte(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value) & 0xFFu);
  return text;
}

// A negative value here stands for blank reads that were not all the same byte, so both are named.
std::string value_text(int value) { return value < 0 ? "0xFF or 0x00" : hex_byte(value); }

// Bit n of the mask is data line Dn: 0x05 gives "D0, D2".
std::string line_list(std::uint8_t lines) {
  std::string text;
  for (int line = 0; line < 8; ++line) {
    if ((lines >> line & 1) == 0) continue;
    if (!text.empty()) text += ", ";
    text += "D" + std::to_string(line);
  }
  return text;
}

}  // namespace

// Looks for one sign only, the strongest first: no data at all, then reads that stopped, then too
// few changing lines. Banks that were not read take no part, and with no bank read the finding
// stays as it starts.
ContentFinding find_content_sign(std::span<const std::uint8_t> image, std::span<const BankRecord> records) {
  ContentFinding finding;
  std::int64_t last_read = -1;
  int common = -2;  // the one value of every bank read so far; -2: none yet, -1: not one
  bool all_blank = true;
  msxdump::LineSurvey lines;
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    if (bank_unread(records[bank])) continue;
    const auto bytes = bank_bytes(image, bank);
    const int value = one_value(bytes);
    // Once two banks differ, common stays -1. Banks of 0xFF, 0xFF leave 0xFF; banks of 0xFF, 0x00
    // leave -1 while all_blank is still true, which is why the test below needs both.
    common = common == -2 ? value : (common == value ? common : -1);
    all_blank = all_blank && blank(value);
    lines.add(bytes);
    last_read = bank;
  }
  if (last_read < 0) return finding;
  if (common >= 0 || all_blank) {
    finding.sign = ContentSign::no_data;
    finding.value = common;
    return finding;
  }

  // The blank run up to the last bank read, and the bank where the reads went blank.
  std::int64_t tail = last_read + 1;
  int tail_value = -2;
  // Walks back from the last bank read to the first that is not blank. Unread banks neither end
  // the run nor start it. If the last bank read has data, tail stays at last_read + 1, which means
  // no run.
  for (std::int64_t bank = last_read; bank >= 0; --bank) {
    if (bank_unread(records[bank])) continue;
    const int value = one_value(bank_bytes(image, static_cast<std::uint32_t>(bank)));
    if (!blank(value)) break;
    tail = bank;
    tail_value = tail_value == -2 || tail_value == value ? value : -1;
  }
  // A bank whose reads turned blank partway is looked for before the run is judged, as it places
  // the stop more exactly; the first such bank wins. If it still holds data from before the turn,
  // its value is -1.
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    if (records[bank].result != BankResult::went_blank) continue;
    finding.sign = ContentSign::stopped;
    finding.bank = bank;
    finding.within_bank = true;
    finding.value = one_value(bank_bytes(image, bank));
    return finding;
  }
  // Data came before the run: an image of blank banks alone has no data (above).
  if (tail <= last_read && !size_ends_at(static_cast<std::uint32_t>(tail))) {
    // With eight banks read and 5 to 7 blank, tail is 5, no power of two, so the cartridge
    // stopped. Blank from bank 4 on could be a four-bank cartridge, so that case goes on to the
    // line check.
    finding.sign = ContentSign::stopped;
    finding.bank = static_cast<std::uint32_t>(tail);
    finding.value = tail_value;
    return finding;
  }
  if (std::popcount(lines.varying()) < msxdump::kMinVaryingLines) {
    finding.sign = ContentSign::few_lines;
    finding.varying = lines.varying();
  }
  return finding;
}

std::string content_sign_text(const ContentFinding& finding) {
  switch (finding.sign) {
    case ContentSign::none: return "";
    case ContentSign::no_data:
      return (finding.value < 0 ? "Every bank read is all 0xFF or all 0x00"
                                : "Every byte read is " + hex_byte(finding.value)) +
             ": the slot is empty, or the cartridge is dead.";
    case ContentSign::stopped:
      if (finding.within_bank) {
        return "The cartridge stopped answering in bank " + std::to_string(finding.bank) +
               ": its reads turned from data to " + value_text(finding.value) + ".";
      }
      return "The cartridge stopped answering at bank " + std::to_string(finding.bank) +
             ": every bank from there on reads " + value_text(finding.value) + ", and no cartridge size ends there.";
    case ContentSign::few_lines: {
      // The cast keeps the low eight bits, because ~ works on an int: varying 0x0F gives 0xF0,
      // listed as D4 to D7.
      const auto still = static_cast<std::uint8_t>(~finding.varying);
      return "Only data lines " + line_list(finding.varying) + " ever change in what was read; " +
             line_list(still) + " never do, which no cartridge's data does: dead contacts, most likely.";
    }
  }
  return "";
}

const char* content_sign_name(ContentSign sign) {
  switch (sign) {
    case ContentSign::none: return "";
    case ContentSign::no_data: return "no data";
    case ContentSign::stopped: return "stopped";
    case ContentSign::few_lines: return "few lines";
  }
  return "";
}

// Works in three passes: the silent marks first, then one line survey over the banks that
// bank_failed does not rule out, then that survey's result into each of those records. The survey
// must be finished before it is written, as stuck lines are judged over all those banks together.
void judge_banks(std::span<const std::uint8_t> image, const ContentFinding& finding, std::span<BankRecord> records) {
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    BankRecord& record = records[bank];
    if (bank_unread(record)) continue;
    // After a stop only the banks that are blank throughout are marked. The bank in which the
    // reads turned is not, as long as it still holds some data.
    const bool silent = finding.sign == ContentSign::no_data ||
                        (finding.sign == ContentSign::stopped && bank >= finding.bank &&
                         blank(one_value(bank_bytes(image, bank))));
    const bool few_lines = finding.sign == ContentSign::few_lines;
    // Few changing lines concern every bank read, so all of them are marked. The assignment also
    // clears a mark left from an earlier call.
    record.silent = silent || few_lines;
  }
  msxdump::LineSurvey lines;
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    if (!bank_failed(records[bank])) lines.add(bank_bytes(image, bank));
  }
  const msxdump::StuckLines stuck = lines.stuck();
  for (BankRecord& record : records) {
    if (!bank_failed(record)) record.stuck = stuck;
  }
}
