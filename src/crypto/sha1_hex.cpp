// Hex forms of SHA-1 digests, as softwaredb.xml writes them.
#include "crypto/sha1.h"

namespace msxdump {

namespace {

// Gives -1 for a character that is no hex digit, so a caller can tell failure by the sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string sha1_to_hex(const Sha1Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High half first: 0xA5 becomes a5.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

bool sha1_from_hex(std::string_view text, Sha1Digest& out) {
  // The exact length keeps the reads below in range: the last index is 39.
  if (text.size() != out.size() * 2) return false;
  Sha1Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // Assigned only after every digit has passed, so a rejected text leaves out unchanged.
  out = digest;
  return true;
}

}  // namespace msxdump
