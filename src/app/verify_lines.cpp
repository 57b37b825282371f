// Wording of the --verify lines; the facts come from the bank records.
#include "app/verify_lines.h"

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "app/console_io.h"

namespace {

// Pads with zeros to at least `digits` digits and never cuts a longer value: 0x45 with 4 digits
// gives 0x0045, while 0x12345 keeps all five.
std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// "0x1000-0x1003, 0x2345 and 12 more ranges"
std::string ranges_text(const msxdump::Differences& differences) {
  std::string text;
  for (std::size_t i = 0; i < differences.first.size(); ++i) {
    const msxdump::ByteRange& range = differences.first[i];
    if (i != 0) text += ", ";
    text += hex(range.offset, 4);
    // The end shown is the last differing byte, not the one after it: offset 0x1000 with length 4
    // gives 0x1000-0x1003. A single byte is shown as its offset alone.
    if (range.length > 1) text += "-" + hex(range.offset + range.length - 1, 4);
  }
  // `ranges` includes the kept ones, so 14 ranges with 2 kept leave 12 more. The subtraction is
  // unsigned: a `ranges` below the number kept would wrap to a huge count.
  const std::uint32_t more = differences.ranges - static_cast<std::uint32_t>(differences.first.size());
  if (more != 0) text += " and " + std::to_string(more) + (more == 1 ? " more range" : " more ranges");
  return text;
}

}  // namespace

// A record's index is printed as its bank number, so `records` must start at bank 0 and leave no
// bank out.
void say_bank_findings(std::span<const BankRecord> records, const ContentFinding& finding) {
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    const BankRecord& record = records[bank];
    if (record.result == BankResult::unstable) {
      say("Bank %u unstable: no two of %u reads agree; they differ at %s.\n", static_cast<unsigned>(bank),
          static_cast<unsigned>(record.reads), ranges_text(record.differences).c_str());
    } else if (record.result == BankResult::unsettled) {
      say("Bank %u unsettled: its reads changed wholesale (another bank answered, or the cartridge "
          "let go of the bus) and did not settle in %u reads; they differ at %s.\n",
          static_cast<unsigned>(bank), static_cast<unsigned>(record.reads),
          ranges_text(record.differences).c_str());
    }
  }
  // Collected before printing, so that one line names all these banks; the count only decides
  // whether a line is due and its singular or plural wording.
  std::vector<bool> once(records.size());
  int read_once = 0;
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) {
    once[bank] = records[bank].result == BankResult::read_once;
    read_once += once[bank] ? 1 : 0;
  }
  if (read_once != 0) {
    say("%s %s read once: a later read failed, so nothing vouches for %s.\n", read_once == 1 ? "Bank" : "Banks",
        msxdump::bank_list_text(once).c_str(), read_once == 1 ? "it" : "them");
  }
  if (finding.sign != ContentSign::none) say("%s\n", content_sign_text(finding).c_str());
  // Banks without stuck lines keep their empty entry, because describe_stuck_lines names banks by
  // their index in this list.
  std::vector<msxdump::StuckLines> stuck(records.size());
  for (std::uint32_t bank = 0; bank < records.size(); ++bank) stuck[bank] = records[bank].stuck;
  for (const std::string& line : msxdump::describe_stuck_lines(stuck)) say("%s\n", line.c_str());
}

void say_verify_summary(std::span<const BankRecord> records, const ImageDigest* digest,
                        const std::string& saved_path) {
  std::uint32_t reread = 0;
  // Two reads are the normal course, so a bank counts from its third read on.
  for (const BankRecord& record : records) reread += record.reads > 2 ? 1 : 0;
  const auto banks = static_cast<unsigned>(records.size());
  // Without a digest the checksums are left out, but the count of reread banks is still given.
  if (digest == nullptr) {
    say("Verify: %u of %u banks needed extra reads.\n", static_cast<unsigned>(reread), banks);
  } else {
    say("Verify: %u of %u banks needed extra reads. Image CRC-32 %08X, SHA-1 %s.\n",
        static_cast<unsigned>(reread), banks, static_cast<unsigned>(digest->crc32),
        digest->sha1.empty() ? "not available" : digest->sha1.c_str());
  }
  say("Two reads that agree are not yet a good dump: a dead contact reads the same wrong bytes "
      "every time.\n");
  // An empty path means there is no file to name in the command.
  if (!saved_path.empty()) {
    say("To check the image against the known dumps, run: %s\n",
        shown_text(info_command(saved_path, native_shell_style())).c_str());
  }
}
