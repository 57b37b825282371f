// The strict reader of the run report: it takes the report's fields from the tree that
// json_read.h builds (and keeps a compact copy of it to print beside an identification).
// Anything a conforming writer would not produce is refused, so a damaged report is
// never half-read.
#include <charconv>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "host/shown_text.h"
#include "report/json.h"
#include "report/json_read.h"
#include "report/run_report.h"

namespace msxdump::report {

namespace {

using Value = JsonValue;

// Takes exactly length characters, in one letter case only: with length 8 and upper set,
// "00AB12CD" passes and "00ab12cd" does not. No sign, space or "0x" gets through, and
// parse_run_report relies on that when it converts the CRC text without a check of its own.
bool is_hex(const std::string& text, std::size_t length, bool upper) {
  if (text.size() != length) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

// A null pointer is refused here, so callers pass the result of member() straight in. Only digits
// count: "-1", "1.5" and "1e3" are JSON numbers but not whole ones here. Ten characters hold
// 4294967295 and keep the sum far from overflowing 64 bits. out is written even on failure: "300"
// against a max of 255 returns false and leaves 300 in it.
bool whole_number(const Value* value, std::uint64_t max, std::uint64_t& out) {
  if (value == nullptr || value->kind != Value::Kind::number || value->text.empty() || value->text.size() > 10) return false;
  out = 0;
  for (char c : value->text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out <= max;
}

// The fields beyond the exit and the image: each may be missing (a report of an earlier
// version), but one that is there must have the writer's type. Each reader returns the
// name of the field that is wrong, or nothing.
using Problem = const char*;

// A missing member passes and leaves out as it was, so the struct's default stands; a member that
// is null is refused, since null is not a string. The returned pointer is name itself, which must
// therefore outlive the call, as the string literals passed here do.
Problem read_text(const Value& root, const char* name, std::string& out) {
  const Value* value = root.member(name);
  if (value == nullptr) return nullptr;
  if (value->kind != Value::Kind::string) return name;
  out = value->text;
  return nullptr;
}

Problem read_decimal(const Value* value, const char* name, double& out) {
  if (value == nullptr) return nullptr;
  if (value->kind != Value::Kind::number) return name;
  const char* end = value->text.data() + value->text.size();
  // from_chars ignores the locale, so the point stays the decimal sign everywhere. It may stop
  // early without an error, hence the test that it reached the end; a number too large for a
  // double, such as 1e999, comes back as an error and is refused.
  const auto [stop, error] = std::from_chars(value->text.data(), end, out);
  return error == std::errc() && stop == end ? nullptr : name;
}

Problem read_flag(const Value* value, const char* name, bool& out) {
  if (value == nullptr) return nullptr;
  if (value->kind != Value::Kind::boolean) return name;
  out = value->boolean;
  return nullptr;
}

// The limit comes from the type of the target field, so the cast below cannot cut the value:
// 2147483647 for an int, 4294967295 for a 32-bit count. For a 64-bit field the ten digits of
// whole_number are the tighter limit.
template <typename Number>
Problem read_count(const Value* value, const char* name, Number& out) {
  if (value == nullptr) return nullptr;
  std::uint64_t number = 0;
  if (!whole_number(value, static_cast<std::uint64_t>(std::numeric_limits<Number>::max()), number)) return name;
  out = static_cast<Number>(number);
  return nullptr;
}

// Turns the list of lines into two bit masks, one for each level. A line listed twice at one level
// changes nothing, as its bit is simply set again.
Problem read_stuck_lines(const Value* value, StuckLines& out) {
  if (value == nullptr) return nullptr;
  if (value->kind != Value::Kind::array) return "banks[].stuck_lines";
  for (const Value& item : value->items) {
    const Value* line = item.member("line");
    std::uint64_t level = 0;
    // The size is tested before the two characters are looked at, so a short text is not read past
    // its end. An item that is no object has no members, so line is null and it is refused here
    // too.
    if (line == nullptr || line->kind != Value::Kind::string || line->text.size() != 2 || line->text[0] != 'D' ||
        line->text[1] < '0' || line->text[1] > '7' || !whole_number(item.member("level"), 1, level)) {
      return "banks[].stuck_lines";
    }
    // The digit is the bit number: "D3" at level 1 sets 0x08 in at_1.
    const auto bit = static_cast<std::uint8_t>(1u << (line->text[1] - '0'));
    (level == 0 ? out.at_0 : out.at_1) |= bit;
  }
  return nullptr;
}

// Fills bank in place and stops at the first wrong field, so the fields before it are already set
// when a problem is returned. Missing fields keep their defaults.
Problem read_bank(const Value& item, Bank& bank) {
  if (item.kind != Value::Kind::object) return "banks[]";
  const Value* result = item.member("result");
  if (result != nullptr && result->kind != Value::Kind::string) return "banks[].result";
  if (result != nullptr) bank.result = result->text;
  if (Problem p = read_count(item.member("index"), "banks[].index", bank.index)) return p;
  if (Problem p = read_count(item.member("reads"), "banks[].reads", bank.reads)) return p;
  if (Problem p = read_flag(item.member("accepted"), "banks[].accepted", bank.accepted)) return p;
  if (Problem p = read_count(item.member("differing_bytes"), "banks[].differing_bytes", bank.differing_bytes)) return p;
  if (Problem p = read_count(item.member("differing_range_count"), "banks[].differing_range_count", bank.differing_range_count)) return p;
  if (const Value* ranges = item.member("differing_ranges")) {
    if (ranges->kind != Value::Kind::array) return "banks[].differing_ranges";
    for (const Value& entry : ranges->items) {
      Range range;
      // The empty name is not shown to anyone; it only has to differ from nullptr. Compare these
      // results with nullptr, not with an empty text, or a wrong offset would pass. A missing
      // offset or length counts as 0.
      if (entry.kind != Value::Kind::object || read_count(entry.member("offset"), "", range.offset) != nullptr ||
          read_count(entry.member("length"), "", range.length) != nullptr) {
        return "banks[].differing_ranges";
      }
      bank.differing_ranges.push_back(range);
    }
  }
  return read_stuck_lines(item.member("stuck_lines"), bank.stuck_lines);
}

// For cwd, device, read and finding, null means the same as a missing field and leaves the
// optional empty. banks has no such form: it is missing or an array, and null is refused.
Problem read_run(const Value& root, RunReport& report) {
  if (Problem p = read_text(root, "version", report.version)) return p;
  if (Problem p = read_text(root, "os", report.os)) return p;
  if (Problem p = read_text(root, "start_time", report.start_time)) return p;
  if (Problem p = read_decimal(root.member("duration_seconds"), "duration_seconds", report.duration_seconds)) return p;
  if (Problem p = read_flag(root.member("verify"), "verify", report.verify)) return p;
  if (const Value* cwd = root.member("cwd"); cwd != nullptr && cwd->kind != Value::Kind::null) {
    if (cwd->kind != Value::Kind::string) return "cwd";
    report.cwd = cwd->text;
  }
  if (const Value* device = root.member("device"); device != nullptr && device->kind != Value::Kind::null) {
    Device found;
    std::string drive;
    // The object test is needed: a value of another kind has no members, so each field would look
    // merely missing and a number would pass as a device with empty fields.
    if (device->kind != Value::Kind::object || read_text(*device, "drive", drive) != nullptr || drive.size() > 1 ||
        read_text(*device, "label", found.label) != nullptr || read_text(*device, "firmware", found.firmware) != nullptr) {
      return "device";
    }
    found.drive = drive.empty() ? 0 : drive[0];
    // Assigned only after all its fields have passed, so a refused device does not appear in the
    // report.
    report.device = found;
  }
  if (const Value* read = root.member("read"); read != nullptr && read->kind != Value::Kind::null) {
    Read reads;
    if (read->kind != Value::Kind::object || read_count(read->member("bytes"), "", reads.bytes) != nullptr ||
        read_decimal(read->member("seconds"), "", reads.seconds) != nullptr ||
        read_count(read->member("failed_banks"), "", reads.failed_banks) != nullptr) {
      return "read";
    }
    report.read = reads;
  }
  if (const Value* banks = root.member("banks")) {
    if (banks->kind != Value::Kind::array) return "banks";
    for (const Value& item : banks->items) {
      // The bank is added first and filled where it stands. When read_bank refuses it, the
      // half-filled bank stays in the list, which is one reason not to use the report after a
      // false return.
      report.banks.emplace_back();
      if (Problem p = read_bank(item, report.banks.back())) return p;
    }
  }
  if (const Value* finding = root.member("finding"); finding != nullptr && finding->kind != Value::Kind::null) {
    Finding found;
    if (finding->kind != Value::Kind::object || read_text(*finding, "sign", found.sign) != nullptr ||
        read_text(*finding, "text", found.text) != nullptr) {
      return "finding";
    }
    // An absent or null bank leaves the optional empty, which keeps it apart from bank 0, a valid
    // index.
    if (const Value* bank = finding->member("bank"); bank != nullptr && bank->kind != Value::Kind::null) {
      std::uint32_t index = 0;
      if (read_count(bank, "", index) != nullptr) return "finding";
      found.bank = index;
    }
    report.finding = found;
  }
  return nullptr;
}

}  // namespace

// The checks run from the outside in: JSON syntax, the tool name, the exit, the image, then the
// fields that may be missing. The report is reset first, so a reused struct carries nothing over,
// but on failure it keeps what was read up to that point. Use it only when the result is true.
bool parse_run_report(std::string_view text, RunReport& report, std::string& error, std::string* compact) {
  report = RunReport{};
  Value root;
  std::string parse_error;
  std::string document_copy;
  if (!parse_json(text, root, parse_error, &document_copy)) {
    error = "is not valid JSON: " + parse_error;
    return false;
  }
  const auto refuse = [&](const std::string& what) {
    error = "is not an msxdump report: " + what;
    return false;
  };
  if (root.kind != Value::Kind::object) return refuse("it is not a JSON object");
  const Value* tool = root.member("tool");
  if (tool == nullptr || tool->kind != Value::Kind::string || tool->text != "msxdump") return refuse("its \"tool\" is not \"msxdump\"");

  const Value* exit = root.member("exit");
  // A missing exit, or one that is no object, becomes a null status, which whole_number refuses.
  // Past the next check exit is therefore known to be an object, and its meaning can be looked up
  // without another test.
  const Value* status = exit != nullptr && exit->kind == Value::Kind::object ? exit->member("status") : nullptr;
  std::uint64_t number = 0;
  if (!whole_number(status, 255, number)) return refuse("\"exit.status\" is missing or not a status");
  report.exit.status = static_cast<int>(number);
  const Value* meaning = exit->member("meaning");
  if (meaning == nullptr || meaning->kind != Value::Kind::string) return refuse("\"exit.meaning\" is missing or not a string");
  report.exit.meaning = meaning->text;

  const Value* image = root.member("image");
  if (image == nullptr) return refuse("it has no \"image\"");
  if (image->kind != Value::Kind::null) {
    if (image->kind != Value::Kind::object) return refuse("\"image\" is neither an object nor null");
    // Created before its fields are checked, so that they can be filled in place; a null image
    // skips this and leaves the optional empty.
    Image& kept = report.image.emplace();
    const Value* path = image->member("path");
    if (path == nullptr || (path->kind != Value::Kind::string && path->kind != Value::Kind::null)) {
      return refuse("\"image.path\" is missing or not a string");
    }
    if (path->kind == Value::Kind::string) {
      if (path->text.empty() || path->text.find('\0') != std::string::npos) return refuse("\"image.path\" is not a file name");
      kept.path = path->text;
    }
    if (!whole_number(image->member("size"), 0xFFFFFFFFu, number)) return refuse("\"image.size\" is missing or not a size");
    kept.size = static_cast<std::uint32_t>(number);
    // An image that is nowhere has no checksums in the report.
    const Value* crc = image->member("crc32");
    if (crc == nullptr || (crc->kind != Value::Kind::null &&
                           (crc->kind != Value::Kind::string || !is_hex(crc->text, 8, true)))) {
      return refuse("\"image.crc32\" is neither eight upper-case hex digits nor null");
    }
    // is_hex has passed exactly eight digits, so stoul cannot throw and the value is at most
    // 0xFFFFFFFF, which fits the cast.
    if (crc->kind == Value::Kind::string) kept.crc32 = static_cast<std::uint32_t>(std::stoul(crc->text, nullptr, 16));
    const Value* sha1 = image->member("sha1");
    if (sha1 == nullptr || (sha1->kind != Value::Kind::null &&
                            (sha1->kind != Value::Kind::string || !is_hex(sha1->text, 40, false)))) {
      return refuse("\"image.sha1\" is neither forty lower-case hex digits nor null");
    }
    if (sha1->kind == Value::Kind::string) kept.sha1 = sha1->text;
    // saved may be missing and then stays false, unlike path, size, crc32 and sha1, which must be
    // present.
    if (Problem p = read_flag(image->member("saved"), "image.saved", kept.saved)) return refuse(std::string("\"") + p + "\" is not of its type");
  }
  if (Problem p = read_run(root, report)) return refuse(std::string("\"") + p + "\" is not of its type");
  // Handed over only at the very end, so after any refusal the caller's string is unchanged.
  if (compact != nullptr) *compact = std::move(document_copy);
  return true;
}

// Works on the text alone and asks nothing of the file system. Both slashes count as separators on
// every platform.
std::string image_path_beside(const std::string& report_path, const std::string& image_path) {
  const auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (image_path.empty()) return image_path;
  // Absolute: from the root (/x, \x, \\server\x) or a drive (C:...). A bare "C:x" is
  // relative to that drive's folder, never to the report's, so it is left as it is too.
  const bool absolute = separator(image_path.front()) ||
                        (image_path.size() >= 2 && image_path[1] == ':' &&
                         ((image_path[0] >= 'A' && image_path[0] <= 'Z') || (image_path[0] >= 'a' && image_path[0] <= 'z')));
  if (absolute) return image_path;
  // end stops just after the last separator, which stays in the prefix: "out/run.json" with
  // "a.rom" gives "out/a.rom". With no separator it reaches 0, and "run.json" gives plain "a.rom".
  std::size_t end = report_path.size();
  while (end > 0 && !separator(report_path[end - 1])) --end;
  return report_path.substr(0, end) + image_path;
}

}  // namespace msxdump::report
