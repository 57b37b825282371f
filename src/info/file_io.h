// Whole-file reads and careful writes for msxdump-info, over the platform's file calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace msxdump::info {

// Reads the whole file into out, to the end of its data whatever size it claims (a pipe,
// /dev/stdin); "-" is standard input. Fails, with a short reason in error ("cannot be
// opened", ...), when it cannot be opened or read whole, or holds more than max_size bytes.
// opened, when given, tells whether the file could at least be opened.
bool read_whole_file(const std::string& path, std::uint32_t max_size, std::vector<std::uint8_t>& out,
                     std::string& error, bool* opened = nullptr);

// Writes a new file holding exactly the data, staged beside it under a temporary name and
// moved into place only once complete, so a failed or interrupted write leaves neither a
// damaged file nor a temporary. An existing file is kept and the write refused unless
// replace is set.
bool write_new_file(const std::string& path, const std::uint8_t* data, std::uint32_t size,
                    bool replace, std::string& error);

}  // namespace msxdump::info
