// SHA-1, from a maintained library (libgcrypt on every build). A stream can
// give the digest of what it has been fed so far and keep going, so every window that
// starts at one offset is hashed in a single pass.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace msxdump {

using Sha1Digest = std::array<std::uint8_t, 20>;

class Sha1Stream {
 public:
  Sha1Stream();
  ~Sha1Stream();
  Sha1Stream(const Sha1Stream&) = delete;
  Sha1Stream& operator=(const Sha1Stream&) = delete;

  // False when the library could not set up a hash; every other call then fails too.
  bool valid() const;
  void update(const std::uint8_t* data, std::uint32_t length);
  // The digest of every byte fed so far; the stream goes on from there.
  bool digest_so_far(Sha1Digest& out) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of one buffer; false only when the library fails.
bool sha1_compute(const std::uint8_t* data, std::uint32_t length, Sha1Digest& out);

// Forty lower-case hex digits.
std::string sha1_to_hex(const Sha1Digest& digest);
// Accepts forty hex digits in either case, nothing else.
bool sha1_from_hex(std::string_view text, Sha1Digest& out);

}  // namespace msxdump
