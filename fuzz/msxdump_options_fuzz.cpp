// msxdump's command line (parse_options) over any arguments, and the quoting of the
// msxdump-info command that a run suggests for the image's name.
// Parsing never crashes or leaks and is deterministic. A refusal says why; an accepted
// line has a drive letter A to Z or none, and an output or report name that is not
// empty. An option's value may follow it or be joined to it by '=': when the separate
// form is accepted, the joined form is accepted with the same result. The suggested
// command, read back as sh reads it, is msxdump-info with the name as one word (after
// "--" when the name starts with '-'); read back as Windows' C runtime splits a command
// line, the same for any name that Windows can give a file.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "arguments.h"
#include "fuzz_input.h"

namespace {

Options parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"msxdump"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(argv.size() - 1), argv.data());
}

// Words as sh reads them: single quotes keep everything, a backslash outside them keeps
// the next character, blanks separate words. Only what shell_word writes needs reading.
std::vector<std::string> sh_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\'') {
      in_word = true;
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) fuzz_fail("an unclosed single quote");
      word += line.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '\\') {
      if (i + 1 == line.size()) fuzz_fail("a backslash at the end of the line");
      in_word = true;
      word += line[++i];
    } else if (c == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      in_word = true;
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Words as the C runtime splits a Windows command line: 2n backslashes before a quote
// are n backslashes and the quote opens or closes, 2n+1 are n and a literal quote;
// backslashes before anything else are themselves.
std::vector<std::string> crt_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      std::size_t count = 0;
      while (i < line.size() && line[i] == '\\') ++count, ++i;
      in_word = true;
      if (i < line.size() && line[i] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) word += '"';
        else quoted = !quoted;
      } else {
        word.append(count, '\\');
        --i;
      }
    } else if (c == '"') {
      in_word = true;
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      in_word = true;
      word += c;
    }
  }
  if (quoted) fuzz_fail("an unclosed double quote");
  if (in_word) words.push_back(word);
  return words;
}

void check_suggestion(const std::string& name) {
  const std::vector<std::string> expected =
      name.front() == '-' ? std::vector<std::string>{"msxdump-info", "--", name} : std::vector<std::string>{"msxdump-info", name};
  if (sh_words(info_command(name, ShellStyle::posix)) != expected) fuzz_fail("sh reads the suggested command otherwise");
  // Windows gives no file a name with '"', '*', '?', '<', '>', '|' or a control
  // character, nor one that ends in a separator or a blank; other shells' expansions
  // (cmd's %...%, PowerShell's $...) are no part of how the line is split.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|') return;
  }
  const char last = name.back();
  if (last == '\\' || last == '/' || last == ' ' || last == '.') return;
  if (crt_words(info_command(name, ShellStyle::windows)) != expected) {
    fuzz_fail("Windows' C runtime reads the suggested command otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = split_arguments(data, size);
  const Options options = parse(arguments);
  if (options != parse(arguments)) fuzz_fail("two parses of one command line differ");

  if (options.action == Action::refuse) {
    if (options.problem.empty()) fuzz_fail("a refusal without a reason");
    return 0;
  }
  if ((options.action == Action::help || options.action == Action::version) && arguments.size() != 1) {
    fuzz_fail("help or version with other arguments");
  }
  if (options.drive != 0 && (options.drive < 'A' || options.drive > 'Z')) fuzz_fail("a drive that is no letter");
  for (const std::string* name : {&options.output, &options.report}) {
    if (name->empty()) continue;
    if (name->find('\0') != std::string::npos) fuzz_fail("a name holds a NUL");
    check_suggestion(*name);
  }

  // The joined form of each option that takes a value.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name.rfind("--", 0) != 0 || !option_takes_value(name)) continue;
    std::vector<std::string> joined(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(i));
    joined.push_back(name + "=" + arguments[i + 1]);
    joined.insert(joined.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2, arguments.end());
    if (options != parse(joined)) fuzz_fail("the joined form of an option reads otherwise");
  }
  return 0;
}
