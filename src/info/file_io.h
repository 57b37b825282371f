// Whole-file reads and careful writes for msxdump-info, over the platform's file calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"

namespace msxdump::info {

// Reads the whole file into out, to the end of its data whatever size it claims (a pipe,
// /dev/stdin); "-" is standard input. Fails, with a short reason in error ("cannot be
// opened", ...), when it cannot be opened or read whole, or holds more than max_size bytes.
// opened, when given, tells whether the file could at least be opened.
bool read_whole_file(const std::string& path, std::uint32_t max_size, std::vector<std::uint8_t>& out,
                     std::string& error, bool* opened = nullptr);

// Why a file call failed, in a few words, for "the image x.rom cannot be opened (...)":
// "no such file", "permission denied", "a loop of symbolic links", "the name is too long".
std::string reason_words(DWORD error);

// Why a file may not be written at path under the rule of every output name
// (host/output_rule.h): a folder, a link, a FIFO or a device there, a missing folder, a
// name too long, a name Windows keeps for a device. Empty when it may; --force never
// lifts it.
std::string new_file_problem(const std::string& path);

// Writes a new file holding exactly the data, staged beside it under a temporary name and
// moved into place only once complete, so a failed or interrupted write leaves neither a
// damaged file nor a temporary. An existing file is kept and the write refused unless
// replace is set; only a regular file is ever replaced (new_file_problem).
bool write_new_file(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                    bool replace, std::string& error);

}  // namespace msxdump::info
