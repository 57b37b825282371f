// --identify: the verdict of msxdump-info on the saved image, read from its --json
// document and put in a few lines.
#include "app/identify_image.h"

#include <cstdio>

#include "app/command_line.h"
#include "host/shown_text.h"
#include "report/json_read.h"

namespace {

using msxdump::JsonValue;

// A null pointer or a value of another kind gives an empty string, so callers can pass the result
// of member() straight in and treat empty as "not given".
std::string text_of(const JsonValue* value) {
  return value != nullptr && value->kind == JsonValue::Kind::string ? value->text : std::string();
}

// The number is read from its JSON text, and only plain decimal digits count. A sign, a point or
// an exponent gives 0 for the whole value: "1.5" returns 0, not 1.
std::uint64_t number_of(const JsonValue* value) {
  if (value == nullptr || value->kind != JsonValue::Kind::number) return 0;
  std::uint64_t number = 0;
  for (const char c : value->text) {
    if (c < '0' || c > '9' || number > UINT64_MAX / 10) return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// A missing list holds no name, so a null pointer is answered with false; items that are not
// strings are passed over.
bool listed(const JsonValue* names, const std::string& name) {
  if (names == nullptr) return false;
  for (const JsonValue& item : names->items) {
    if (item.kind == JsonValue::Kind::string && item.text == name) return true;
  }
  return false;
}

// Picks the largest unit that divides the size exactly, so the text is never rounded: 131072 gives
// "128 KiB", 1572864 gives "1536 KiB" rather than 1.5 MiB, and 1000 stays "1000 bytes".
std::string size_text(std::uint64_t size) {
  char text[48];
  if (size >= 1024 * 1024 && size % (1024 * 1024) == 0) {
    std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(size / (1024 * 1024)));
  } else if (size >= 1024 && size % 1024 == 0) {
    std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(size / 1024));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(size));
  }
  return text;
}

// The outcome is not set here because a new ImageVerdict already starts as failed; only the
// problem is added.
ImageVerdict failure(std::string problem) {
  ImageVerdict verdict;
  verdict.problem = std::move(problem);
  return verdict;
}

}  // namespace

ImageVerdict read_image_verdict(std::string_view document) {
  // One image gives one document on one line; anything after it (a count line) is not
  // about this image.
  const std::string_view line = document.substr(0, document.find('\n'));
  JsonValue root;
  std::string error;
  if (!msxdump::parse_json(line, root, error) || root.kind != JsonValue::Kind::object) {
    return failure("msxdump-info printed no report that could be read");
  }
  const JsonValue* databases = root.member("databases");
  // The array must be there because its length tells "no database to look in" from "looked in, not
  // found"; without it neither can be claimed.
  if (databases == nullptr || databases->kind != JsonValue::Kind::array) {
    return failure("msxdump-info's report names no databases");
  }
  ImageVerdict verdict;
  verdict.database_count = static_cast<int>(databases->items.size());
  const JsonValue* best = root.member("verdict");
  const JsonValue* matches = root.member("matches");
  // The empty list is tested before the verdict, so a report without databases is not taken for an
  // image that databases do not know. A verdict without a grade counts as unknown.
  if (verdict.database_count == 0) {
    verdict.outcome = ImageVerdict::Outcome::no_database;
  } else if (best == nullptr || best->kind != JsonValue::Kind::object ||
             text_of(best->member("grade")).empty()) {
    verdict.outcome = ImageVerdict::Outcome::unknown;
  } else {
    verdict.outcome = ImageVerdict::Outcome::known;
    verdict.grade = text_of(best->member("grade"));
    verdict.reason = text_of(best->member("reason"));
    verdict.mapper = text_of(best->member("openmsx_uses"));
    const JsonValue* from = best->member("from");
    if (from != nullptr) {
      for (const JsonValue& item : from->items) {
        verdict.databases += (verdict.databases.empty() ? "" : ", ") + text_of(&item);
      }
    }
    // The best match: the first of the verdict's grade from one of its databases; the
    // mapper from the first of them that names one.
    bool first = true;
    // The conditional yields a temporary copy of the matches, or an empty list when the report has
    // none; the range-for keeps it alive for the whole loop. Anything kept from a match must
    // therefore be copied out, as the strings and numbers here are.
    for (const JsonValue& match : matches != nullptr ? matches->items : std::vector<JsonValue>{}) {
      if (text_of(match.member("grade")) != verdict.grade || !listed(from, text_of(match.member("database")))) continue;
      if (first) {
        verdict.title = text_of(match.member("title"));
        verdict.size = number_of(match.member("size"));
        const JsonValue* offsets = match.member("offsets");
        // Only the first offset is shown; without one, offset keeps its initial 0.
        if (offsets != nullptr && !offsets->items.empty()) verdict.offset = number_of(&offsets->items.front());
        first = false;
      }
      // This runs for later matches too, not just the first. A mapper already taken from
      // openmsx_uses stays, so romtype only fills a gap.
      if (verdict.mapper.empty()) verdict.mapper = text_of(match.member("romtype"));
    }
    // No match fits the grade and databases of the verdict, so title and size were never filled; a
    // failure is given instead of a "known" result with blanks.
    if (first) return failure("msxdump-info's verdict names no match");
  }
  // Reached for unknown images and for runs without a database as well, as the guess does not
  // depend on a match. The guessed mark is set only when the guess has a name.
  if (verdict.mapper.empty()) {
    const JsonValue* guess = root.member("mapper_guess");
    if (guess != nullptr && guess->kind == JsonValue::Kind::object) {
      verdict.mapper = text_of(guess->member("openmsx"));
      verdict.mapper_guessed = !verdict.mapper.empty();
    }
  }
  return verdict;
}

// Titles, remarks and names come from the databases and may hold anything: each is shown
// with its control characters escaped, so that no database drives the terminal.
std::string image_verdict_text(const ImageVerdict& verdict) {
  const std::string mapper =
      verdict.mapper.empty() ? "none given" : shown_text(verdict.mapper) + (verdict.mapper_guessed ? " (a guess)" : "");
  switch (verdict.outcome) {
    case ImageVerdict::Outcome::known: {
      std::string text = "Identified: " + shown_text(verdict.title) + "\n";
      text += "  " + shown_text(verdict.grade) + ", from " + shown_text(verdict.databases) +
              (verdict.reason.empty() ? "" : " (" + shown_text(verdict.reason) + ")") + "\n";
      char offset[24];
      // At least six hex digits, so 0x4000 shows as 0x004000; a larger offset widens the field,
      // and even sixteen digits fit the 24 characters.
      std::snprintf(offset, sizeof offset, "0x%06llX", static_cast<unsigned long long>(verdict.offset));
      text += "  " + size_text(verdict.size) + " at " + offset + " of the image, mapper " + mapper + "\n";
      return text;
    }
    case ImageVerdict::Outcome::unknown:
      return "Identified: not in any database (" + std::to_string(verdict.database_count) +
             (verdict.database_count == 1 ? " database" : " databases") + " looked in); mapper " + mapper + "\n";
    case ImageVerdict::Outcome::no_database:
      return "Identified: no database to look the image up in (see msxdump-info --help: --db, --mame, --dat)\n";
    case ImageVerdict::Outcome::failed:
      break;
  }
  return {};
}

std::string identification_problem(const ImageVerdict& verdict, const std::string& image) {
  // The whole sentence, with the problem and the command, is escaped in one go. The line feed is
  // added after that, since it is a control character and must stay one.
  return shown_text("msxdump: the image could not be identified: " + verdict.problem +
                    "; run: " + info_command(image, native_shell_style())) + "\n";
}

ImageVerdict identify_image(const std::string& image, const std::vector<std::string>& dats) {
  std::string output;
  int status = 0;
  std::string problem;
  // "--" keeps a name that starts with '-' a name.
  std::vector<std::string> arguments{"--json"};
  for (const std::string& dat : dats) arguments.insert(arguments.end(), {"--dat", dat});
  arguments.insert(arguments.end(), {"--", image});
  if (!run_program_beside("msxdump-info", arguments, output, status, problem)) return failure(problem);
  ImageVerdict verdict = read_image_verdict(output);
  // A readable report counts even when the exit status is not 0. Only when nothing could be read
  // from the output does a non-zero status replace the parse problem, as it says more about the
  // cause.
  if (verdict.outcome == ImageVerdict::Outcome::failed && status != 0) {
    verdict.problem = "msxdump-info ended with exit status " + std::to_string(status);
  }
  return verdict;
}
